// RAII holder for CoreFoundation references, for our own C++ callers.
#pragma once

#include <utility>

#include "macos/cf_base.h"

namespace macos {

// Adopts a +1 reference (what a Create or Copy function answers) and
// releases it when it goes. Copies retain; moves transfer.
template <typename T>
class CFRef {
 public:
  CFRef() = default;
  explicit CFRef(T adopted) : ref_(adopted) {}
  // Takes a reference of its own to something borrowed.
  static CFRef retained(T borrowed) {
    if (borrowed) CFRetain(borrowed);
    return CFRef(borrowed);
  }
  CFRef(const CFRef& other) : ref_(other.ref_) {
    if (ref_) CFRetain(ref_);
  }
  CFRef(CFRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
  CFRef& operator=(CFRef other) noexcept {
    std::swap(ref_, other.ref_);
    return *this;
  }
  ~CFRef() { reset(); }

  T get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  // Gives up ownership: the caller now holds the +1 reference.
  T release() { return std::exchange(ref_, nullptr); }
  void reset(T adopted = nullptr) {
    T old = std::exchange(ref_, adopted);
    if (old) CFRelease(old);
  }

 private:
  T ref_ = nullptr;
};

}  // namespace macos
