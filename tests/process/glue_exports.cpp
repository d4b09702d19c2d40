// Exports the plug-in's internal routines for the unit tests.
#include "exceptions.h"
#include "folder_items.h"
#include "glue_table.h"
#include "host_entries.h"
#include "records.h"
#include "string_conversion.h"

// C linkage and default visibility let the tests find this function by its plain name. It hands
// out one static table whose entries follow ZQVProcessGlueTable's field order, with the two
// version values given as addresses.
extern "C" __attribute__((visibility("default"))) const ZQVProcessGlueTable* ZQVProcessGlue() {
  static const ZQVProcessGlueTable table = {
      zqv::VELTBuildUnicodeString,
      zqv::VELTGetStringData,
      zqv::VELTDisposeStringData,
      zqv::QXString2CFString,
      zqv::CFString2QXString,
      zqv::RaiseException,
      zqv::VELTFolderItemFromFSRef,
      zqv::VELTnewInstance,
      zqv::FixClass,
      &zqv::qxversion_qxversion,
      &zqv::CurrentVELTControlVersion,
      zqv::fourCharCodeString,
  };
  return &table;
}
