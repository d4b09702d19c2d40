// Member declarations as plug-ins register them: "Name(a as T, b as T = 0) as R",
// "Name as R" or "Name". The host parses them to learn a member's name,
// parameters and result; the text itself is kept exactly, since binding
// matches it character for character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::host {

struct DeclaredParameter {
  std::string name;
  std::string type;          // as written, with "()" for an array
  std::string defaultValue;  // empty when the parameter has none
};

struct Declaration {
  std::string name;
  std::vector<DeclaredParameter> parameters;
  std::string resultType;  // empty for a member without a result
};

// The parsed declaration, or nothing when the text is not one.
std::optional<Declaration> parseDeclaration(std::string_view text);

}  // namespace qx::host
