// Raising host exceptions that carry a message and an error number.
#pragma once

#include <cstdint>

namespace zqv {

// Raises an exception of the host class `className`, or a "RuntimeException"
// when the host cannot make that class. Nothing is raised when not even that
// can be made; the message string is released either way.
void RaiseException(const char* className, const char* message, std::uint32_t encoding,
                    std::int32_t errorNumber);

}  // namespace zqv
