// The application's plug-in entry table: slots that start-up fills by looking
// up each plug-in signature string, called through typed wrappers.
#pragma once

#include <cstdint>

extern "C" {

// A new table of `count` pointer-sized slots, all null, that stays for the
// life of the process. Null for a negative count.
void** RuntimeAllocatePluginEntrypointsTable(std::int32_t count);

// The function that a plug-in signature string binds to, or null when no
// loaded plug-in registered it (see host/plugin_call.h for calling a slot).
void* RuntimeLookupPluginEntrypoint(const char* signature);

}  // extern "C"

namespace qx::host {
using ::RuntimeAllocatePluginEntrypointsTable;
using ::RuntimeLookupPluginEntrypoint;
}  // namespace qx::host
