// The resolver that every plug-in's VELTPluginMain receives: host entry name
// to the address of the host function of that name, or null.
#pragma once

#include "qx/plugin_abi.h"

namespace qx::host {

// The framework's version as "VELTGetQXVersion" answers it: 2013.03, so that
// plug-ins register records of control version 12.
inline constexpr double kQXVersion = 2013.03;

void* resolveHostEntry(const char* entryName);

inline constexpr VELTResolver kHostResolver = &resolveHostEntry;

}  // namespace qx::host
