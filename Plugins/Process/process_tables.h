// ProcessZQV's member tables, defined with their members.
#pragma once

#include <cstdint>

#include "qx/plugin_abi.h"

namespace zqv {

inline constexpr std::int32_t kProcessPropertyCount = 14;
extern VELTproperty processProperties[kProcessPropertyCount];

// QuitProcess: asks the process to quit with the quit event.
std::int32_t QXQuit(VELTobjectStruct* object);

}  // namespace zqv
