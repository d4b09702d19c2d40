// The plug-in entry table: one slot per plug-in signature string, filled once
// at start-up, and one typed call wrapper per slot, so that every call site is
// checked by the compiler. Every wrapper raises a RuntimeException naming the
// signature when no loaded plug-in registered it, and rethrows the exception a
// plug-in raised during the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qx/plugin_abi.h"

namespace app::entries {

// Slot numbers, in table order. The placeholder comes first.
enum Slot : std::int32_t {
  kPlaceholder,
  kPopupArrowFacingGet,
  kPopupArrowFacingSet,
  kFolderItemUnixpath,
  kNewCFString,
  kCFObjectInit,
  kCFObjectExit,
  kCFStringNormalize,
  kCFStringStr,
  kRegExExit,
  kRegExConstructor,
  kRegExCompile,
  kRegExExecute,
  kRegExOffsetCharacters,
  kRegExCompileOptionCaseLess,
  kRegExCompileOptionMultiline,
  kRegExCompileOptionUngreedy,
  kRegExCompileOptionNewLineAny,
  kRegExCompileOptionUnicodeCodePoints,
  kApplicationFrontmostSet,
  kSlotCount
};

// The signature string of each slot.
extern const char* const kSignatures[kSlotCount];

// `_InitPluginEntrypoints`: allocates the table and looks up every signature,
// in order. Nothing else happens between the lookups.
void _InitPluginEntrypoints();
// The slot's bound address, null when unbound (tests).
void* slotAddress(Slot slot);
// The signatures of the slots the checker calls (not the placeholder nor the
// classes' constructors and destructors, which it never calls) that no loaded
// plug-in provides, in table order.
std::vector<std::string> unboundSignatures();

// Typed call wrappers. Objects and strings travel as the plug-in interface's
// references; results that are references are new ones the caller owns.
std::int32_t PopupArrow_Facing_Get(VELTobjectStruct* arrow);
void PopupArrow_Facing_Set(VELTobjectStruct* arrow, std::int32_t value);
VELTstringStruct* FolderItem_UnixpathZQV(VELTobjectStruct* folderItem);
VELTobjectStruct* NewCFStringZQV2(VELTstringStruct* s);
VELTobjectStruct* CFStringZQV_Normalize(VELTobjectStruct* cfString, std::int32_t form);
VELTstringStruct* CFStringZQV_Str(VELTobjectStruct* cfString);
void RegExZQV_Constructor(VELTobjectStruct* regex, std::int32_t vecSize);
bool RegExZQV_Compile(VELTobjectStruct* regex, VELTstringStruct* pattern);
std::int32_t RegExZQV_Execute(VELTobjectStruct* regex, VELTstringStruct* text, std::int32_t start);
std::int32_t RegExZQV_OffsetCharacters(VELTobjectStruct* regex, std::int32_t index);
void RegExZQV_CompileOptionCaseLess_Set(VELTobjectStruct* regex, bool value);
void RegExZQV_CompileOptionMultiline_Set(VELTobjectStruct* regex, bool value);
void RegExZQV_CompileOptionUngreedy_Set(VELTobjectStruct* regex, bool value);
void RegExZQV_CompileOptionNewLineAny_Set(VELTobjectStruct* regex, bool value);
void RegExZQV_CompileOptionUnicodeCodePoints_Set(VELTobjectStruct* regex, bool value);
void Application_FrontmostZQV_Set(VELTobjectStruct* application, bool value);

}  // namespace app::entries
