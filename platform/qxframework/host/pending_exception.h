// The exception a plug-in leaves pending through "RuntimeRaiseException". It
// cannot be thrown through the plug-in's own frames, so it waits until the
// plug-in function returns to the host, which then throws it.
#pragma once

#include <utility>

#include "runtime/exception.h"

namespace qx::host {

// Makes `exception` the pending one, replacing any earlier one (the latest
// raise is the one the running member ends with). Nil pends a NilObjectException.
void setPendingException(Ref<RuntimeException> exception);
// The pending exception, no longer pending; nil when there is none.
Ref<RuntimeException> takePendingException();
bool hasPendingException() noexcept;
// Throws the pending exception (as qx::Raised), if there is one.
void throwPendingException();

// Runs `body`, a host entry's work, so that no C++ exception unwinds into the
// plug-in that called the entry: a framework exception becomes the pending
// one, other failures a RuntimeException or OutOfMemoryException; the entry
// then answers `failure`.
void pendCurrentException() noexcept;

template <class Result, class Body>
Result guardEntry(Result failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    pendCurrentException();
  }
  return failure;
}

template <class Body>
void guardEntry(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    pendCurrentException();
  }
}

}  // namespace qx::host
