// The matching engine behind RegExZQV: PCRE2 over UTF-8 text, with the
// compile options named after PCRE's, byte offsets in and character offsets
// out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace zqv_regex {

enum class CompileOption : std::int32_t {
  CaseLess = 0,
  Multiline,
  Ungreedy,
  NewLineAny,
  UnicodeCodePoints,
  UTF8,
};
inline constexpr int kCompileOptionCount = 6;

class RegexEngine {
 public:
  // What Execute answers when there is nothing compiled to match with.
  static constexpr std::int32_t kNotCompiled = PCRE2_ERROR_NULL;

  // vecSize counts offset words the way classic PCRE did (three per pair);
  // 0 gives room for every group of the pattern.
  explicit RegexEngine(std::int32_t vecSize = 0);

  void SetVecSize(std::int32_t vecSize);
  bool Option(CompileOption option) const;
  void SetOption(CompileOption option, bool on);

  // True when the pattern compiled; otherwise CompileError() says why. The
  // options apply as they are set at this call.
  bool Compile(std::string_view pattern);
  const std::string& CompileError() const { return compileError_; }

  // Searches `text` from the byte offset `start`. 1 or more on a match (the
  // number of pairs set), 0 or less when there is none. A start outside the
  // text is no match; text that is not valid UTF-8 is matched in its valid
  // stretches. The engine keeps a copy of the text for OffsetCharacters.
  std::int32_t Execute(std::string_view text, std::int32_t start);
  // The same search in a text that the caller shares instead of having it
  // copied. When `text` is the very text of the previous match, character
  // offsets are counted on from where that match left off, so that walking a
  // text from one match to the next costs time in proportion to the text,
  // not to the text times the matches. A null text is the empty text.
  std::int32_t Execute(std::shared_ptr<const std::string> text, std::int32_t start);

  // The text the last match was found in; null when the last search found
  // nothing (or there was none since the last Compile).
  const std::shared_ptr<const std::string>& MatchedText() const { return subject_; }

  // For the last successful Execute: index 2k is where group k starts and
  // 2k+1 where it ends, counted in characters from the start of the text;
  // -1 when there is no such offset.
  std::int32_t OffsetCharacters(std::int32_t index) const;

 private:
  struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };

  void ForgetMatch();

  std::int32_t vecSize_ = 0;
  bool options_[kCompileOptionCount] = {};
  // Compiled patterns are shared: every search of the checker makes a new
  // object for the same pattern, and compiling it each time would dominate.
  std::shared_ptr<pcre2_code> code_;
  std::unique_ptr<pcre2_match_data, MatchDataFree> matchData_;
  // A byte offset in the matched text and the characters before it: where
  // the latest count of characters got to.
  struct CountedPrefix {
    std::size_t bytes = 0;
    std::int32_t characters = 0;
  };

  std::string compileError_;
  std::shared_ptr<const std::string> subject_;  // the text of the last match, to count characters in
  mutable CountedPrefix counted_;               // in subject_
  std::int32_t pairsSet_ = 0;                   // pairs of the match data that the last match set
};

}  // namespace zqv_regex
