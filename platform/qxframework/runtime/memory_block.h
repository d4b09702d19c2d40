// A block of bytes of a fixed size, as plug-ins receive and hand out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/class_info.h"
#include "runtime/object.h"

namespace qx {

class MemoryBlock : public Object {
 public:
  explicit MemoryBlock(std::int32_t size);  // zero-filled
  static const ClassInfo& staticClass();

  std::int32_t size() const noexcept { return static_cast<std::int32_t>(bytes_.size()); }
  std::byte* data() noexcept { return bytes_.data(); }

 private:
  std::vector<std::byte> bytes_;
};

}  // namespace qx
