#include "utf8_repair.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace zqv_unixpath {

std::string RepairUTF8(std::string_view bytes) {
  // ICU's macros index with int32_t.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 3))
    throw std::length_error("path too long");
  const auto* source = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());

  std::string repaired;
  repaired.reserve(bytes.size());
  std::int32_t index = 0;
  while (index < length) {
    const std::int32_t start = index;
    UChar32 codePoint;
    U8_NEXT_OR_FFFD(source, index, length, codePoint);
    // U+FFFD stands for an ill-formed sequence (or is itself in the text).
    if (codePoint == 0xFFFD) {
      repaired += "\xEF\xBF\xBD";
    } else {
      repaired.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
    }
  }
  return repaired;
}

}  // namespace zqv_unixpath
