// One-dimensional framework arrays: made empty (upper bound -1), resized,
// appended at upper bound + 1, read by 0-based index.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/class_info.h"
#include "runtime/exception.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace qx {

const ClassInfo& int32ArrayClass();
const ClassInfo& stringArrayClass();

template <class T>
class Array : public Object {
 public:
  Array();
  std::int32_t ubound() const noexcept { return static_cast<std::int32_t>(items_.size()) - 1; }
  // Resizes so that the upper bound is `upperBound` (-1 empties the array).
  void resize(std::int32_t upperBound) {
    if (upperBound < -1) raiseRuntime("Array upper bound out of range");
    items_.resize(static_cast<std::size_t>(upperBound + 1));
  }
  void append(T value) { items_.push_back(std::move(value)); }
  const T& at(std::int32_t index) const {
    if (index < 0 || index > ubound()) raiseRuntime("Array index out of bounds");
    return items_[static_cast<std::size_t>(index)];
  }
  T& at(std::int32_t index) {
    if (index < 0 || index > ubound()) raiseRuntime("Array index out of bounds");
    return items_[static_cast<std::size_t>(index)];
  }

 private:
  std::vector<T> items_;
};

template <>
inline Array<std::int32_t>::Array() : Object(int32ArrayClass()) {}
template <>
inline Array<String>::Array() : Object(stringArrayClass()) {}

using Int32Array = Array<std::int32_t>;
using StringArray = Array<String>;

}  // namespace qx
