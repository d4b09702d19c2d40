// The plug-in's line to the host: the resolver that VELTPluginMain receives
// and the host entries found through it.
#pragma once

#include <cstdint>

#include "qx/host_entries.h"
#include "qx/plugin_abi.h"

namespace plugin_glue {

// The control version of the records these plug-ins hand over (29-word class
// records).
inline constexpr std::int32_t kControlVersion = 12;

// Keeps the resolver for every later lookup and announces the record layout.
void ConnectToHost(VELTResolver resolver);

// The host function of that name, or null when the host has none (or no
// resolver is known yet).
void* LookUpHostEntry(const char* name);

// A host entry found by name. Once found it is kept; while the host has no
// entry of that name it is asked again at every use.
template <typename Function>
class HostEntry {
 public:
  explicit constexpr HostEntry(const char* name) : name_(name) {}

  Function get() {
    if (function_ == nullptr) function_ = reinterpret_cast<Function>(LookUpHostEntry(name_));
    return function_;
  }

 private:
  const char* name_;
  Function function_ = nullptr;
};

// Registration; each does nothing while the host lacks the entry.
void RegisterClass(VELTclassDefinition& record);
void RegisterClassExtension(VELTclassDefinition& record);
void RegisterMethod(VELTmethodDefinition& record);

}  // namespace plugin_glue
