// CFNumber and CFBoolean.
#include <cmath>
#include <cstring>
#include <limits>

#include "cf_object.h"
#include "macos/cf_number.h"

// Integer types keep their value in integer with real left at zero; kCFNumberDoubleType keeps it
// in real.
struct CFNumberObject final : macos::cf::Object {
  static constexpr CFTypeID kTypeID = macos::cf::kNumberTypeID;
  CFNumberObject(CFNumberType type, int64_t integer, double real)
      : Object(kTypeID), type(type), integer(integer), real(real) {}

  bool isReal() const { return type == kCFNumberDoubleType; }
  bool equals(const Object& other) const override {
    const auto& o = static_cast<const CFNumberObject&>(other);
    // Mixed comparisons go through double, so integer 3 equals 3.0.
    if (isReal() || o.isReal()) return asDouble() == o.asDouble();
    return integer == o.integer;
  }
  CFHashCode hash() const override {
    // Equal numbers hash alike whatever their type: integral doubles hash as integers.
    double r = asDouble();
    // For example 3.0 hashes as 3, the same as integer 3, while 3.5, infinities and NaN hash by
    // their bit pattern.
    if (!isReal() || (std::isfinite(r) && r == std::trunc(r) && std::fabs(r) < 9.2e18))
      return static_cast<CFHashCode>(isReal() ? static_cast<int64_t>(r) : integer);
    CFHashCode bits;
    std::memcpy(&bits, &r, sizeof bits);
    return bits;
  }
  double asDouble() const { return isReal() ? real : static_cast<double>(integer); }

  const CFNumberType type;
  const int64_t integer;
  const double real;
};

struct CFBooleanObject final : macos::cf::Object {
  static constexpr CFTypeID kTypeID = macos::cf::kBooleanTypeID;
  explicit CFBooleanObject(bool value) : Object(kTypeID), value(value) { makeImmortal(); }
  const bool value;
};

namespace {

using macos::cf::as;

template <typename Integer>
bool storeInteger(const CFNumberObject& n, void* out) {
  // Both bounds are exact in double; for int32_t they are -2147483648 and 2147483648.
  constexpr double kLow = static_cast<double>(std::numeric_limits<Integer>::min());
  constexpr double kHigh = -kLow;  // 2^(bits-1): the first value out of range
  Integer value;
  bool exact;
  if (n.isReal()) {
    double r = n.real;
    if (!(r >= kLow && r < kHigh)) {  // also catches NaN
      // Out-of-range values clamp and NaN gives 0. For int32_t, 3e9 stores INT32_MAX and returns
      // false.
      value = std::isnan(r) ? 0 : r < 0 ? std::numeric_limits<Integer>::min() : std::numeric_limits<Integer>::max();
      exact = false;
    } else {
      value = static_cast<Integer>(r);
      // The cast truncates toward zero, so 3.5 stores 3 and reports the result as inexact.
      exact = static_cast<double>(value) == r;
    }
  } else {
    value = static_cast<Integer>(n.integer);
    // The round trip detects a lost value: int64 5000000000 read as int32_t returns false.
    exact = static_cast<int64_t>(value) == n.integer;
  }
  std::memcpy(out, &value, sizeof value);
  return exact;
}

}  // namespace

extern "C" {

CFTypeID CFNumberGetTypeID(void) { return CFNumberObject::kTypeID; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
  if (valuePtr == nullptr) return nullptr;
  switch (theType) {
    case kCFNumberSInt32Type: {
      int32_t v;
      // memcpy reads the caller's bytes without assuming the pointer is aligned.
      std::memcpy(&v, valuePtr, sizeof v);
      return new CFNumberObject(theType, v, 0.0);
    }
    case kCFNumberSInt64Type: {
      int64_t v;
      std::memcpy(&v, valuePtr, sizeof v);
      return new CFNumberObject(theType, v, 0.0);
    }
    case kCFNumberDoubleType: {
      double v;
      std::memcpy(&v, valuePtr, sizeof v);
      return new CFNumberObject(theType, 0, v);
    }
    default: return nullptr;
  }
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
  const auto* n = as<CFNumberObject>(number);
  if (n == nullptr || valuePtr == nullptr) return false;
  switch (theType) {
    case kCFNumberSInt32Type: return storeInteger<int32_t>(*n, valuePtr);
    case kCFNumberSInt64Type: return storeInteger<int64_t>(*n, valuePtr);
    case kCFNumberDoubleType: {
      // Returns false when the double cannot hold the integer exactly. For example 2^53 + 1
      // becomes 2^53, so the round trip differs.
      double value = n->asDouble();
      std::memcpy(valuePtr, &value, sizeof value);
      // 2^63 is where an int64 rounds up to, and out of int64's range.
      return n->isReal() || (value < 9.223372036854775808e18 && static_cast<int64_t>(value) == n->integer);
    }
    default: return false;
  }
}

CFNumberType CFNumberGetType(CFNumberRef number) {
  const auto* n = as<CFNumberObject>(number);
  return n == nullptr ? 0 : n->type;
}

CFTypeID CFBooleanGetTypeID(void) { return CFBooleanObject::kTypeID; }

// These are immortal singletons created at load. CFBooleanGetValue is true only for the object
// behind kCFBooleanTrue.
const CFBooleanRef kCFBooleanTrue = new CFBooleanObject(true);
const CFBooleanRef kCFBooleanFalse = new CFBooleanObject(false);

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  const auto* b = as<CFBooleanObject>(boolean);
  return b != nullptr && b->value;
}

}  // extern "C"
