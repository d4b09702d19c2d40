// The plug-in's internal routines, as the test build of the plug-in exports
// them: the same objects as libZQVProcess.so plus this one table.
#pragma once

#include <cstdint>

#include "macos/cf_string.h"
#include "macos/file_manager.h"
#include "qx/plugin_abi.h"

struct ZQVProcessGlueTable {
  VELTstringStruct* (*buildUnicodeString)(const void* bytes, std::int64_t length, std::uint32_t encoding);
  bool (*getStringData)(VELTstringStruct* string, std::uint32_t encoding, VELTstringData* data);
  void (*disposeStringData)(VELTstringData* data);
  CFStringRef (*toCFString)(VELTstringStruct* string);
  VELTstringStruct* (*fromCFString)(CFStringRef string);
  void (*raiseException)(const char* className, const char* message, std::uint32_t encoding, std::int32_t errorNumber);
  VELTobjectStruct* (*folderItemFromFSRef)(const FSRef& reference);
  VELTobjectStruct* (*newInstance)(const char* className);
  VELTclassDefinition9* (*fixClass)(const VELTclassDefinition* record);
  const double* hostVersion;
  const std::int32_t* controlVersion;
  VELTstringStruct* (*fourCharCodeString)(std::uint32_t code);
};

using ZQVProcessGlueFunction = const ZQVProcessGlueTable* (*)();
