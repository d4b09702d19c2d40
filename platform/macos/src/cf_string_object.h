// The CFString object and the text helpers the other CF types share.
#pragma once

#include <string>
#include <string_view>

#include "cf_object.h"
#include "macos/cf_string.h"

struct CFStringObject final : macos::cf::Object {
  static constexpr CFTypeID kTypeID = macos::cf::kStringTypeID;
  CFStringObject(std::u16string text, bool isMutable)
      : Object(kTypeID), text(std::move(text)), isMutable(isMutable) {}

  bool equals(const Object& other) const override { return text == static_cast<const CFStringObject&>(other).text; }
  CFHashCode hash() const override { return std::hash<std::u16string>{}(text); }

  std::u16string text;
  const bool isMutable;
};

namespace macos::cf {

// A new immutable string (+1).
CFStringRef makeString(std::u16string text);
// The UTF-16 text of a string; empty for null or another type.
std::u16string_view textOf(CFStringRef string);
// UTF-8 of the text; false when it holds a lone surrogate.
bool toUTF8(std::u16string_view text, std::string* out);
std::u16string fromUTF8Lenient(std::string_view bytes);

}  // namespace macos::cf
