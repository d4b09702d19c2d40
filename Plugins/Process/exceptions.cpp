#include "exceptions.h"

#include <cstring>

#include "host_entries.h"
#include "string_conversion.h"

namespace zqv {

namespace {
// Building the message may itself run out of memory, which raises an
// out-of-memory exception whose message is built the same way. The nested
// exception goes without a message, so that this ends.
bool gBuildingMessage = false;

HostString buildMessage(const char* message, std::uint32_t encoding) {
  if (message == nullptr || gBuildingMessage) return nullptr;
  gBuildingMessage = true;
  struct Reset {
    ~Reset() { gBuildingMessage = false; }
  } reset;
  return HostString(VELTBuildUnicodeString(message, static_cast<std::int64_t>(std::strlen(message)), encoding));
}
}  // namespace

void RaiseException(const char* className, const char* message, std::uint32_t encoding,
                    std::int32_t errorNumber) {
  HostString messageString = buildMessage(message, encoding);
  HostObject exception(VELTnewInstance(className));
  if (!exception) exception.reset(VELTnewInstance("RuntimeException"));
  if (!exception) return;
  VELTSetPropValueString(exception.get(), "Message", messageString.get());
  VELTSetPropValueInt32(exception.get(), "ErrorNumber", errorNumber);
  VELTRaiseException(exception.get());
}

}  // namespace zqv
