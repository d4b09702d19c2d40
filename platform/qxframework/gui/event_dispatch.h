// Running application code from inside Qt's event handlers. Exceptions must not
// unwind through Qt: a handler's exception is kept, the event loop ends, and
// _RuntimeRun raises it again.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>

#include "runtime/exception.h"

namespace qx {

// Runs `handler` through the framework's exception helper. Answers false when
// it raised; the exception is then pending for the loop.
bool dispatchToHandler(const std::function<void()>& handler);

// The exception an event handler raised and nobody has taken yet.
Ref<RuntimeException> takeHandlerException();

template <class R, class F>
R dispatchWithResult(R fallback, F&& handler) {
  R result = fallback;
  dispatchToHandler([&] { result = handler(); });
  return result;
}

}  // namespace qx
