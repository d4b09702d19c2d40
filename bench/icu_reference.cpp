/*
 * Computes the drop check's answers straight with ICU. The constructor loads the NFC and NFKC
 * normalizers and the frozen Full_Composition_Exclusion set, which the const methods then only
 * read. check decodes the UTF-8 once, takes both whole-text forms, and runs the slower
 * per-character pass only when they differ. Any ICU failure aborts with its error name.
 */
#include "icu_reference.h"

#include <cstdio>
#include <cstdlib>

namespace quelba::bench {

namespace {

void requireSuccess(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "ICU: %s failed: %s\n", what, u_errorName(status));
    std::abort();
  }
}

}  // namespace

IcuReference::IcuReference() {
  UErrorCode status = U_ZERO_ERROR;
  nfc_ = icu::Normalizer2::getNFCInstance(status);
  requireSuccess(status, "NFC data");
  nfkc_ = icu::Normalizer2::getNFKCInstance(status);
  requireSuccess(status, "NFKC data");
  protected_.applyPattern(icu::UnicodeString(u"[:Full_Composition_Exclusion:]"), status);
  requireSuccess(status, "the Full_Composition_Exclusion set");
  protected_.freeze();
}

icu::UnicodeString IcuReference::protectedNFC(const icu::UnicodeString& text) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out;
  icu::UnicodeString run;
  const std::int32_t length = text.length();
  std::int32_t position = 0;
  while (position < length) {
    // For "aΩb" with Ω protected: runEnd is 1, keptEnd 2, and the next round normalizes "b" from
    // position 2.
    const std::int32_t runEnd = protected_.span(text, position, USET_SPAN_NOT_CONTAINED);
    // Each run on its own: nothing composes across a kept character.
    if (runEnd > position) out.append(nfc_->normalize(text.tempSubString(position, runEnd - position), run, status));
    const std::int32_t keptEnd = protected_.span(text, runEnd, USET_SPAN_SIMPLE);
    out.append(text, runEnd, keptEnd - runEnd);
    position = keptEnd;
  }
  // One check after the loop suffices: ICU calls given a failed status return at once, so an early
  // failure is still reported here.
  requireSuccess(status, "NFC");
  return out;
}

icu::UnicodeString IcuReference::nfkc(const icu::UnicodeString& text) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfkc_->normalize(text, status);
  requireSuccess(status, "NFKC");
  return out;
}

std::vector<Mark> IcuReference::marks(const icu::UnicodeString& text) const {
  std::vector<Mark> out;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString single;
  icu::UnicodeString normalized;
  for (std::int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    // A code point outside the BMP takes two UTF-16 units, so its mark has length 2 and the next
    // start moves on by 2.
    const std::int32_t units = U16_LENGTH(c);
    single.setTo(c);
    nfkc_->normalize(single, normalized, status);
    // A fullwidth "Ａ" becomes "A" under NFKC and is marked; plain ASCII stays the same and is not.
    if (normalized != single) out.push_back(Mark{i, units});
    i += units;
  }
  requireSuccess(status, "NFKC of a character");
  return out;
}

IcuCheckAnswers IcuReference::check(std::string_view utf8) const {
  IcuCheckAnswers answers;
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  answers.protectedNFC = protectedNFC(text);
  answers.nfkc = nfkc(text);
  if (answers.protectedNFC != answers.nfkc) answers.marks = marks(text);
  return answers;
}

std::string toUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace quelba::bench
