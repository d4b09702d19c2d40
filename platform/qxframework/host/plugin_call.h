// Calling plug-in functions from framework and application code: through a
// slot of the plug-in entry table, with the plug-in's pending exception
// thrown once the function has returned.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "host/pending_exception.h"
#include "host/plugin_entry_table.h"
#include "qx/plugin_abi.h"
#include "runtime/class_info.h"
#include "runtime/object.h"

namespace qx::host {

// Raises RuntimeException "Plug-in entry point not found: <signature>".
[[noreturn]] void raiseMissingPluginEntry(const char* signature);

namespace detail {
// A reference that the plug-in handed out is dropped when an exception is
// thrown instead of returning it.
template <class R>
void releaseResult(R result) noexcept {
  if constexpr (std::is_same_v<R, VELTstringStruct*>) {
    String::adopt(result);
  } else if constexpr (std::is_same_v<R, VELTobjectStruct*>) {
    if (result) Object::fromABI(result)->release();
  } else if constexpr (std::is_same_v<R, VELTmemoryBlockStruct*>) {
    if (result) Object::fromABI(reinterpret_cast<VELTobjectStruct*>(result))->release();
  }
}
}  // namespace detail

// Calls the function in `slot` with `args` (object first for instance
// members) and returns its result as the plug-in gave it (a string or object
// result is a new reference for the caller). A null slot raises
// RuntimeException naming `signature` instead of calling; an exception that
// the plug-in raised through "RuntimeRaiseException" is thrown after the call.
template <class R, class... A>
R callPluginSlot(void* slot, const char* signature, A... args) {
  if (!slot) raiseMissingPluginEntry(signature);
  auto function = reinterpret_cast<R (*)(A...)>(slot);
  if constexpr (std::is_void_v<R>) {
    function(args...);
    throwPendingException();
  } else {
    R result = function(args...);
    if (hasPendingException()) {
      detail::releaseResult(result);
      throwPendingException();
    }
    return result;
  }
}

// A new object of a plug-in class (any case), its record constructors run base
// first; raises RuntimeException for a class no plug-in registered, and what a
// constructor raised.
Ref<Object> newPluginObject(std::string_view className);

// A field-backed property of a plug-in object, read or written by the host in
// the object's instance data (strings and objects: the reader gets a
// reference of its own; the field keeps one of its own). Raises
// RuntimeException when the object has no such field property.
PropertyValue readField(Object& object, std::string_view property);
void writeField(Object& object, std::string_view property, const PropertyValue& value);
// A String field's value (a reference of the caller's own); raises
// RuntimeException when the property is no String field.
String readStringField(Object& object, std::string_view property);

// The param word of the property that "Class.Prop.Get"/".Set" binds; plug-in
// property functions take it after the object. Nothing for other signatures.
std::optional<std::int32_t> pluginPropertyParam(std::string_view signature);

}  // namespace qx::host
