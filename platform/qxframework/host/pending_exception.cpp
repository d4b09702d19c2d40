#include "host/pending_exception.h"

#include <new>

namespace qx::host {
namespace {

// One per thread: the framework runs plug-ins on its one thread, but a test
// thread must not see another's exception. Held by a raw pointer so that no
// destructor runs after the runtime's classes are gone at exit.
thread_local RuntimeException* gPending = nullptr;

}  // namespace

void setPendingException(Ref<RuntimeException> exception) {
  if (!exception) exception = make<NilObjectException>();
  if (gPending) gPending->release();
  gPending = exception.leak();
}

Ref<RuntimeException> takePendingException() {
  return Ref<RuntimeException>::adopt(std::exchange(gPending, nullptr));
}

bool hasPendingException() noexcept { return gPending != nullptr; }

void throwPendingException() {
  if (Ref<RuntimeException> pending = takePendingException()) raise(std::move(pending));
}

void pendCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const Raised& raised) {
      setPendingException(raised.exception());
    } catch (const std::bad_alloc&) {
      auto e = make<OutOfMemoryException>();
      e->Message = "Out of memory";
      setPendingException(std::move(e));
    } catch (const std::exception& other) {
      auto e = make<RuntimeException>();
      e->Message = String(other.what());
      setPendingException(std::move(e));
    } catch (...) {
      auto e = make<RuntimeException>();
      e->Message = "Unknown failure inside the framework";
      setPendingException(std::move(e));
    }
  } catch (...) {
    // Not even the exception object could be made: nothing more can be done
    // without unwinding into the plug-in.
  }
}

}  // namespace qx::host
