#include "process_data.h"
#include "process_tables.h"

namespace zqv {

std::int32_t QXQuit(VELTobjectStruct* object) {
  ProcessData& data = *processData(object);
  if (!passesNilGuard(data.serialNumber)) return 0;
  data.Lasterror = -1;
  return -1;
}

}  // namespace zqv
