/*
 * Parses member declaration text with a hand-written scanner. parseDeclaration reads a name, an
 * optional parenthesized parameter list and an optional "as" result type, then requires the text
 * to be used up. Each parameter is a name, possibly after one passing-mode word, then "as", a type
 * and an optional "= default". The Scanner only views the text, which must outlive it, and every
 * token rule skips spaces and tabs first. Any mismatch yields nothing rather than a partial
 * declaration.
 */
#include "host/declaration.h"

#include <algorithm>
#include <cctype>

namespace qx::host {
namespace {

// A cursor over the declaration text with the few token rules it needs.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void skipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool atEnd() {
    skipBlanks();
    return pos_ == text_.size();
  }
  bool take(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  char peek() {
    skipBlanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  // An identifier: a letter or '_', then letters, digits and '_'. With
  // `dotted`, qualified names such as "Module.Class" are accepted too.
  std::optional<std::string> identifier(bool dotted = false) {
    skipBlanks();
    std::size_t start = pos_;
    auto isStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    auto isPart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    if (pos_ >= text_.size() || !isStart(text_[pos_])) return std::nullopt;
    // A dot counts only when an identifier start follows it, so "Module.Class" is read whole while
    // "Size." or "A.1" stop before the dot.
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (isPart(c)) {
        ++pos_;
      } else if (dotted && c == '.' && pos_ + 1 < text_.size() && isStart(text_[pos_ + 1])) {
        ++pos_;
      } else {
        break;
      }
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // The keyword "as" (any case) followed by a blank.
  bool takeAs() {
    skipBlanks();
    // Saved so that a word other than "as" is given back: after "x Integer" the cursor stays
    // before "Integer". "as", "As" and "AS" all match.
    std::size_t save = pos_;
    auto word = identifier();
    if (word && word->size() == 2 && std::tolower(static_cast<unsigned char>((*word)[0])) == 'a' &&
        std::tolower(static_cast<unsigned char>((*word)[1])) == 's') {
      return true;
    }
    pos_ = save;
    return false;
  }

  // A type name, optionally followed by "()" for an array.
  std::optional<std::string> type() {
    auto name = identifier(true);
    if (!name) return std::nullopt;
    std::size_t save = pos_;
    // take skips blanks, so "T ( )" also yields "T()". A "(" without ")" is given back, and only
    // "T" is returned, leaving the "(" for the caller to refuse.
    if (take('(')) {
      if (take(')')) return *name + "()";
      pos_ = save;
    }
    return name;
  }

  // A default value: everything up to the next ',' or the closing ')' of the
  // parameter list, string literals kept whole.
  std::optional<std::string> defaultValue() {
    skipBlanks();
    std::size_t start = pos_;
    // depth counts nested parentheses, so in "f(1, 2))" the comma and the first ")" stay inside
    // the value. The scan stops at the list's closing ")", which is not consumed, so
    // parseDeclaration still finds it.
    int depth = 0;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // A quoted run is skipped whole, so "a,b" keeps its comma; with no closing quote the value
      // is refused.
      if (c == '"') {
        std::size_t close = text_.find('"', pos_ + 1);
        if (close == std::string_view::npos) return std::nullopt;
        pos_ = close + 1;
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')') {
        if (depth == 0) break;
        --depth;
      }
      if (c == ',' && depth == 0) break;
      ++pos_;
    }
    std::string_view value = text_.substr(start, pos_ - start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Trailing blanks are trimmed; "= ," or "= )" gives an empty value and refuses the parameter.
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<DeclaredParameter> parseParameter(Scanner& in) {
  DeclaredParameter parameter;
  auto name = in.identifier();
  if (!name) return std::nullopt;
  // Passing modes written before the name do not change how the host binds.
  for (std::string_view mode : {"ByRef", "ByVal", "Optional", "Extends", "Assigns", "ParamArray"}) {
    if (name->size() == mode.size() &&
        std::equal(name->begin(), name->end(), mode.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      name = in.identifier();
      if (!name) return std::nullopt;
      break;
    }
  }
  parameter.name = *name;
  // Every parameter needs "as" and a type, so "x" or "x = 1" alone is refused.
  if (!in.takeAs()) return std::nullopt;
  auto type = in.type();
  if (!type) return std::nullopt;
  parameter.type = *type;
  if (in.take('=')) {
    auto value = in.defaultValue();
    if (!value) return std::nullopt;
    parameter.defaultValue = *value;
  }
  return parameter;
}

}  // namespace

std::optional<Declaration> parseDeclaration(std::string_view text) {
  Scanner in(text);
  Declaration result;
  auto name = in.identifier();
  if (!name) return std::nullopt;
  result.name = *name;

  // "Name()" leaves the list empty. A trailing comma, as in "Name(a as T,)", makes parseParameter
  // fail and refuses the whole text.
  if (in.take('(')) {
    if (!in.take(')')) {
      for (;;) {
        auto parameter = parseParameter(in);
        if (!parameter) return std::nullopt;
        result.parameters.push_back(std::move(*parameter));
        if (in.take(',')) continue;
        if (in.take(')')) break;
        return std::nullopt;
      }
    }
  }
  if (in.takeAs()) {
    auto type = in.type();
    if (!type) return std::nullopt;
    result.resultType = *type;
  }
  // Leftover text, such as "Name as T extra", refuses the declaration.
  if (!in.atEnd()) return std::nullopt;
  return result;
}

}  // namespace qx::host
