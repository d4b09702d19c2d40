// The one base of every CoreFoundation object of this library.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "macos/cf_base.h"

namespace macos::cf {

enum TypeID : CFTypeID {
  kStringTypeID = 7,
  kDictionaryTypeID = 18,
  kBooleanTypeID = 21,
  kNumberTypeID = 22,
  kURLTypeID = 29,
  kBundleTypeID = 31,
};

class Object {
 public:
  explicit Object(CFTypeID typeID) : typeID_(typeID) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  CFTypeID typeID() const { return typeID_; }
  // Called only with another object of the same type id.
  virtual bool equals(const Object& other) const { return this == &other; }
  virtual CFHashCode hash() const { return static_cast<CFHashCode>(reinterpret_cast<std::uintptr_t>(this)); }

  void retain() const {
    if (!immortal_) count_.fetch_add(1, std::memory_order_relaxed);
  }
  void release() const {
    if (immortal_) return;
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  CFIndex retainCount() const { return immortal_ ? LONG_MAX : count_.load(std::memory_order_relaxed); }
  // Constants live for the whole process whatever their callers do.
  void makeImmortal() { immortal_ = true; }

 private:
  const CFTypeID typeID_;
  mutable std::atomic<CFIndex> count_{1};
  bool immortal_ = false;
};

// Every CFTypeRef handed out points at an Object (the classes derive from it
// singly, so the object and its base share an address).
inline const Object* asObject(CFTypeRef cf) { return static_cast<const Object*>(cf); }

// The object as T when it has T's type id, else null.
template <typename T>
const T* as(CFTypeRef cf) {
  const Object* object = asObject(cf);
  if (object == nullptr || object->typeID() != T::kTypeID) return nullptr;
  return static_cast<const T*>(object);
}
template <typename T>
T* asMutable(CFTypeRef cf) {
  return const_cast<T*>(as<T>(cf));
}

}  // namespace macos::cf
