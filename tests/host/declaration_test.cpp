/*
 * Feeds member declaration strings to parseDeclaration and checks the name, parameters and result
 * type it splits out, and which malformed strings it refuses. The parser answers an optional-like
 * value that is empty on refusal.
 */
#include <gtest/gtest.h>

#include "host/declaration.h"

namespace {

using qx::host::parseDeclaration;

// One expected parse: an empty resultType means the declaration has no "as" result.
struct Parsed {
  const char* text;
  const char* name;
  std::size_t parameterCount;
  const char* resultType;
};

// A result type keeps trailing parentheses, as in "string()". Spaces inside parentheses are
// ignored. "AS" matches in any case. A comma or parenthesis inside a quoted default does not end
// the parameter.
TEST(HostDeclaration, ParsesTheFormsPluginsRegister) {
  const Parsed cases[] = {
      {"Update", "Update", 0, ""},
      {"FrontmostZQV as Boolean", "FrontmostZQV", 0, "Boolean"},
      {"Lines as string()", "Lines", 0, "string()"},
      {"Add(name as string,value as string) as boolean", "Add", 2, "boolean"},
      {"Constructor(VecSize as integer = 0)", "Constructor", 1, ""},
      {"Execute(text as string, start as integer = 0) as integer", "Execute", 2, "integer"},
      {"LenB( s as string ) as integer", "LenB", 1, "integer"},
      {"Normalize(NormalizationForm as integer) as CFMutableStringZQV", "Normalize", 1, "CFMutableStringZQV"},
      {"Find(s as string = \"a,b)\", n as Integer) AS Integer", "Find", 2, "Integer"},
      {"Clear()", "Clear", 0, ""},
  };
  for (const Parsed& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseDeclaration(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, c.name);
    EXPECT_EQ(parsed->parameters.size(), c.parameterCount);
    EXPECT_EQ(parsed->resultType, c.resultType);
  }
  // A default value is kept as its text: "0" for start.
  auto execute = parseDeclaration("Execute(text as string, start as integer = 0) as integer");
  EXPECT_EQ(execute->parameters[1].name, "start");
  EXPECT_EQ(execute->parameters[1].type, "integer");
  EXPECT_EQ(execute->parameters[1].defaultValue, "0");
}

// Refused: blank text, a missing type after "as", unclosed parentheses or quotes, a name starting
// with a digit, a parameter without "as", an empty last parameter, and text after the result type.
TEST(HostDeclaration, RefusesWhatIsNoDeclaration) {
  for (const char* text : {"", "   ", "Broken(a as", "Name as", "Name(a as T", "9Lives", "Name(a string)",
                           "Name(a as T,) as R", "Name as R trailing", "Name(s as string = \"open)"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseDeclaration(text));
  }
}

}  // namespace
