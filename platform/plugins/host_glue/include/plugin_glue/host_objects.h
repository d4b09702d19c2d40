// Host objects as the outside plug-ins see them: instance data, new objects,
// exceptions, and the guard that keeps C++ exceptions inside the plug-in.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "qx/plugin_abi.h"

namespace plugin_glue {

// The instance data of `record`'s class inside `object`, at the offset that
// the host wrote into the record.
template <typename Data>
Data* InstanceData(VELTobjectStruct* object, const VELTclassDefinition& record) {
  return reinterpret_cast<Data*>(reinterpret_cast<std::byte*>(object) + record.dataOffset);
}

// Drops one reference of a host object through "VELTUnlockObject".
void ReleaseHostObject(VELTobjectStruct* object);

struct HostObjectReleaser {
  void operator()(VELTobjectStruct* object) const { ReleaseHostObject(object); }
};
// A host object reference that this plug-in owns.
using OwnedHostObject = std::unique_ptr<VELTobjectStruct, HostObjectReleaser>;

// A new object of the named class through "PluginNewInstance"; nil when the
// host cannot make one.
OwnedHostObject NewHostObject(const char* className);

// Leaves an exception of the named class (or a RuntimeException when the host
// cannot make that class) pending in the host, with the message as a UTF-8
// `Message` and ErrorNumber 0. The caller then returns its failure value.
void RaiseHostException(const char* className, std::string_view message);

inline void RaiseRuntimeException(std::string_view message) {
  RaiseHostException("RuntimeException", message);
}

// Runs the body of a function that the host calls. A C++ exception must not
// unwind into the host: it becomes a host exception and the function answers
// `failure`.
template <typename Result, typename Body>
Result GuardHostCall(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    RaiseHostException("OutOfMemoryException", "Out of memory.");
  } catch (...) {
    RaiseRuntimeException("Internal error in plug-in.");
  }
  return failure;
}

template <typename Body>
void GuardHostCall(Body&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    RaiseHostException("OutOfMemoryException", "Out of memory.");
  } catch (...) {
    RaiseRuntimeException("Internal error in plug-in.");
  }
}

}  // namespace plugin_glue
