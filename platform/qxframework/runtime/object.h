// Framework objects: reference counted, described by a ClassInfo, and passed to
// plug-ins as VELTobjectStruct pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "qx/plugin_abi.h"

namespace qx {

class ClassInfo;

// Raises NilObjectException; defined with the exceptions. Declared here so that
// handles can raise it when nil is used.
[[noreturn]] void raiseNilObject();

// Base of every framework object.
//
// The memory layout is part of the plug-in interface: the method table first,
// then the reference count, flags and the class, 24 bytes in all. A plug-in
// class's instance data follows right after (see host/plugin_object.h).
class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  void retain() noexcept { ++refs_; }
  // Drops one reference; the object is destroyed when the last one goes.
  void release() noexcept;
  std::int32_t refCount() const noexcept { return refs_; }

  const ClassInfo& classInfo() const noexcept { return *class_; }
  // True when the object's class is `cls` or derives from it.
  bool isA(const ClassInfo& cls) const noexcept;

  VELTobjectStruct* abi() noexcept { return reinterpret_cast<VELTobjectStruct*>(this); }
  static Object* fromABI(VELTobjectStruct* object) noexcept {
    return reinterpret_cast<Object*>(object);
  }

  // Number of framework objects alive in the process (tests hold it at zero
  // after a whole run).
  static std::int64_t liveObjects() noexcept;

 protected:
  explicit Object(const ClassInfo& cls) noexcept;

 private:
  friend class WeakLinks;
  static constexpr std::uint32_t kHasWeakLink = 1;

  std::int32_t refs_ = 1;
  std::uint32_t flags_ = 0;
  const ClassInfo* class_;
};

// The size that precedes a plug-in class's instance data.
inline constexpr std::int32_t kObjectHeaderSize = 24;

// A strong reference to a framework object. Using a nil Ref raises
// NilObjectException, as using nil does in the framework.
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}  // NOLINT: nil converts implicitly

  // Takes over a reference that the caller owns (a new object, or a result
  // handed out by a plug-in).
  static Ref adopt(T* object) noexcept {
    Ref r;
    r.ptr_ = object;
    return r;
  }
  // Adds a reference of its own.
  static Ref retain(T* object) noexcept {
    if (object) object->retain();
    return adopt(object);
  }

  Ref(const Ref& other) noexcept : ptr_(other.ptr_) {
    if (ptr_) ptr_->retain();
  }
  Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) noexcept : ptr_(other.get()) {  // NOLINT: upcast
    if (ptr_) ptr_->retain();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& other) noexcept : ptr_(other.leak()) {}  // NOLINT: upcast

  Ref& operator=(Ref other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~Ref() { reset(); }

  void reset() noexcept {
    if (T* p = std::exchange(ptr_, nullptr)) p->release();
  }
  // Gives up ownership of the reference without releasing it.
  T* leak() noexcept { return std::exchange(ptr_, nullptr); }

  T* get() const noexcept { return ptr_; }
  T* operator->() const {
    if (!ptr_) raiseNilObject();
    return ptr_;
  }
  T& operator*() const {
    if (!ptr_) raiseNilObject();
    return *ptr_;
  }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  bool operator==(const Ref& other) const noexcept { return ptr_ == other.ptr_; }
  bool operator==(std::nullptr_t) const noexcept { return ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

template <class T, class... Args>
Ref<T> make(Args&&... args) {
  return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

// The framework's verifying cast: the object as a T when it is one, else nil.
template <class T>
Ref<T> checkedCast(const Ref<Object>& object) {
  return Ref<T>::retain(dynamic_cast<T*>(object.get()));
}
template <class T, class U>
Ref<T> checkedCast(const Ref<U>& object) {
  return Ref<T>::retain(dynamic_cast<T*>(static_cast<Object*>(object.get())));
}

// A weak reference: does not keep its object alive, answers nil once the object
// has gone. Delegates hold their targets this way.
class WeakLink;
class WeakRefBase {
 public:
  WeakRefBase() = default;
  explicit WeakRefBase(Object* object);
  Object* target() const noexcept;

 private:
  std::shared_ptr<WeakLink> link_;
};

template <class T>
class WeakRef : private WeakRefBase {
 public:
  WeakRef() = default;
  explicit WeakRef(T* object) : WeakRefBase(object) {}
  explicit WeakRef(const Ref<T>& object) : WeakRefBase(object.get()) {}
  // A strong reference to the object, or nil when it has gone.
  Ref<T> lock() const { return Ref<T>::retain(static_cast<T*>(target())); }
  bool expired() const noexcept { return target() == nullptr; }
};

}  // namespace qx
