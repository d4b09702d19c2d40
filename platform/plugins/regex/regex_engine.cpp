#include "regex_engine.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_map>

namespace zqv_regex {
namespace {

bool IsContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

RegexEngine::RegexEngine(std::int32_t vecSize) { SetVecSize(vecSize); }

void RegexEngine::SetVecSize(std::int32_t vecSize) { vecSize_ = std::max<std::int32_t>(vecSize, 0); }

bool RegexEngine::Option(CompileOption option) const {
  return options_[static_cast<int>(option)];
}

void RegexEngine::SetOption(CompileOption option, bool on) {
  options_[static_cast<int>(option)] = on;
}

void RegexEngine::ForgetMatch() {
  subject_.reset();
  counted_ = {};
  pairsSet_ = 0;
}

namespace {

struct CompiledPattern {
  std::shared_ptr<pcre2_code> code;
  std::string error;
};

// The patterns compiled lately, by text and options. A compiled pattern is
// read-only and can serve any number of objects; each keeps its own match data.
class PatternCache {
 public:
  std::shared_ptr<pcre2_code> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
  }
  void add(const std::string& key, std::shared_ptr<pcre2_code> code) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kCapacity) entries_.clear();
    entries_.emplace(key, std::move(code));
  }

 private:
  static constexpr std::size_t kCapacity = 32;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<pcre2_code>> entries_;
};

PatternCache& patternCache() {
  static PatternCache* cache = new PatternCache;  // outlives every object
  return *cache;
}

CompiledPattern compilePattern(std::string_view pattern, std::uint32_t flags, bool newLineAny) {
  std::string key = std::to_string(flags) + (newLineAny ? "n:" : "-:");
  key.append(pattern);
  if (auto cached = patternCache().find(key)) return {cached, {}};

  struct CompileContextFree {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
  };
  std::unique_ptr<pcre2_compile_context, CompileContextFree> context{pcre2_compile_context_create(nullptr)};
  if (!context) throw std::bad_alloc();
  if (newLineAny) pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);

  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  std::shared_ptr<pcre2_code> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                                 flags, &errorCode, &errorOffset, context.get()),
                                   [](pcre2_code* c) { pcre2_code_free(c); });
  if (!code) {
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(errorCode, message, sizeof message) < 0) message[0] = 0;
    return {nullptr, reinterpret_cast<const char*>(message) + std::string(" at offset ") + std::to_string(errorOffset)};
  }
  // Matching through the JIT where the machine has it; without it PCRE2
  // interprets, with the same results.
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  patternCache().add(key, code);
  return {code, {}};
}

}  // namespace

bool RegexEngine::Compile(std::string_view pattern) {
  ForgetMatch();
  code_.reset();
  matchData_.reset();
  compileError_.clear();

  // Always UTF: patterns name code points beyond U+FFFF as \x{...} and must
  // match each as one character, whether or not CompileOptionUTF8 is set.
  // Invalid UTF-8 in a subject is then simply never matched, not an error.
  std::uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (Option(CompileOption::CaseLess)) flags |= PCRE2_CASELESS;
  if (Option(CompileOption::Multiline)) flags |= PCRE2_MULTILINE;
  if (Option(CompileOption::Ungreedy)) flags |= PCRE2_UNGREEDY;
  if (Option(CompileOption::UnicodeCodePoints)) flags |= PCRE2_UCP;

  CompiledPattern compiled = compilePattern(pattern, flags, Option(CompileOption::NewLineAny));
  if (!compiled.code) {
    compileError_ = std::move(compiled.error);
    return false;
  }
  code_ = std::move(compiled.code);

  if (vecSize_ == 0)
    matchData_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  else
    matchData_.reset(pcre2_match_data_create(std::max<std::uint32_t>(vecSize_ / 3, 1), nullptr));
  if (!matchData_) {
    code_.reset();
    throw std::bad_alloc();
  }
  return true;
}

std::int32_t RegexEngine::Execute(std::string_view text, std::int32_t start) {
  return Execute(std::make_shared<const std::string>(text), start);
}

std::int32_t RegexEngine::Execute(std::shared_ptr<const std::string> text, std::int32_t start) {
  // What was counted in the previous match's text still holds for the same
  // text.
  const CountedPrefix counted = text != nullptr && text == subject_ ? counted_ : CountedPrefix{};
  ForgetMatch();
  if (!code_) return kNotCompiled;
  if (text == nullptr) text = std::make_shared<const std::string>();
  if (start < 0 || static_cast<std::size_t>(start) > text->size()) return PCRE2_ERROR_NOMATCH;

  int result = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text->data()), text->size(),
                           static_cast<PCRE2_SIZE>(start), 0, matchData_.get(), nullptr);
  if (result < 0) return result;
  // 0 means a match whose groups did not all fit the vector; it is still a
  // match, so answer the pairs that were filled.
  if (result == 0) result = static_cast<int>(pcre2_get_ovector_count(matchData_.get()));
  subject_ = std::move(text);
  counted_ = counted;
  pairsSet_ = result;
  return result;
}

std::int32_t RegexEngine::OffsetCharacters(std::int32_t index) const {
  if (index < 0 || index / 2 >= pairsSet_) return -1;
  const PCRE2_SIZE byteOffset = pcre2_get_ovector_pointer(matchData_.get())[index];
  if (byteOffset == PCRE2_UNSET || byteOffset > subject_->size()) return -1;
  // Characters are the bytes that are not continuation bytes; they are
  // counted from the start of the text or from the latest count, whichever
  // is nearer.
  const auto charactersIn = [this](std::size_t from, std::size_t to) {
    return static_cast<std::int32_t>(std::count_if(subject_->begin() + static_cast<std::ptrdiff_t>(from),
                                                   subject_->begin() + static_cast<std::ptrdiff_t>(to),
                                                   [](char byte) { return !IsContinuationByte(byte); }));
  };
  std::int32_t characters = 0;
  if (byteOffset >= counted_.bytes)
    characters = counted_.characters + charactersIn(counted_.bytes, byteOffset);
  else if (counted_.bytes - byteOffset < byteOffset)
    characters = counted_.characters - charactersIn(byteOffset, counted_.bytes);
  else
    characters = charactersIn(0, byteOffset);
  counted_ = {byteOffset, characters};
  return characters;
}

}  // namespace zqv_regex
