// The framework's exceptions. They are framework objects (with `Message` and
// `ErrorNumber`), made by class name, and travel through C++ code as `Raised`.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "runtime/class_info.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace qx {

class RuntimeException : public Object {
 public:
  RuntimeException();
  static const ClassInfo& staticClass();

  String Message;
  std::int32_t ErrorNumber = 0;

 protected:
  explicit RuntimeException(const ClassInfo& cls);
};

class NilObjectException : public RuntimeException {
 public:
  NilObjectException();
  static const ClassInfo& staticClass();
};

class OutOfMemoryException : public RuntimeException {
 public:
  OutOfMemoryException();
  static const ClassInfo& staticClass();
};

// A raised framework exception on its way through C++ frames.
class Raised : public std::exception {
 public:
  explicit Raised(Ref<RuntimeException> exception);
  const Ref<RuntimeException>& exception() const noexcept { return exception_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Ref<RuntimeException> exception_;
  std::string what_;
};

[[noreturn]] void raise(Ref<RuntimeException> exception);
[[noreturn]] void raiseRuntime(const String& message, std::int32_t errorNumber = 0);
[[noreturn]] void raiseOutOfMemory(const String& message);

// Makes an exception object by class name ("RuntimeException",
// "NilObjectException", "OutOfMemoryException"); nil for another name.
Ref<RuntimeException> makeException(std::string_view className);

}  // namespace qx
