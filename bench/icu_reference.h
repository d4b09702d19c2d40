// The drop check's answers computed straight with ICU, the yardstick that each
// benchmark runs beside the checker's own code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

namespace quelba::bench {

// A marked character: its start and length in UTF-16 code units, as a text
// area counts them.
struct Mark {
  std::int32_t start = 0;
  std::int32_t length = 0;
  friend bool operator==(const Mark&, const Mark&) = default;
};

struct IcuCheckAnswers {
  icu::UnicodeString protectedNFC;
  icu::UnicodeString nfkc;
  std::vector<Mark> marks;  // empty when the two forms agree
};

class IcuReference {
 public:
  // Aborts the program when ICU lacks its normalization data.
  IcuReference();

  // The Full_Composition_Exclusion characters, which protected NFC keeps.
  const icu::UnicodeSet& protectedSet() const { return protected_; }

  // NFC of the runs between protected characters, the protected characters kept.
  icu::UnicodeString protectedNFC(const icu::UnicodeString& text) const;
  icu::UnicodeString nfkc(const icu::UnicodeString& text) const;
  // Every code point that NFKC changes when it stands alone.
  std::vector<Mark> marks(const icu::UnicodeString& text) const;

  // One drop check: both forms of the text, and the marks when they differ.
  IcuCheckAnswers check(std::string_view utf8) const;

 private:
  const icu::Normalizer2* nfc_ = nullptr;
  const icu::Normalizer2* nfkc_ = nullptr;
  icu::UnicodeSet protected_;
};

std::string toUTF8(const icu::UnicodeString& text);

}  // namespace quelba::bench
