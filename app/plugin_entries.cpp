/*
 * Binds each signature in kSignatures to an address at start-up and routes every typed wrapper
 * through that table. _InitPluginEntrypoints must run before any wrapper; until then gTable is
 * null and each wrapper passes a null address along with its signature. unboundSignatures reports
 * the gaps afterwards, skipping the slots no wrapper calls.
 */
#include "app/plugin_entries.h"

#include "host/plugin_call.h"

namespace app::entries {

// Entries must stay in the order of the Slot enum, because each wrapper indexes both this array
// and the table by its slot number; a mismatch would call one member under another's signature.
const char* const kSignatures[kSlotCount] = {
    "_",
    "PopupArrow.Facing.Get",
    "PopupArrow.Facing.Set",
    "folderitem.UnixpathZQV as string",
    "NewCFStringZQV2(s as string) as CFStringZQV",
    "CFObjectZQV.__init",
    "CFObjectZQV.__exit",
    "CFStringZQV.Normalize(NormalizationForm as integer) as CFMutableStringZQV",
    "CFStringZQV.Str as String",
    "RegExZQV.__exit",
    "RegExZQV.Constructor(VecSize as integer = 0)",
    "RegExZQV.Compile(pattern as string) as boolean",
    "RegExZQV.Execute(text as string, start as integer = 0) as integer",
    "RegExZQV.OffsetCharacters(index as Integer) as integer",
    "RegExZQV.CompileOptionCaseLess.Set",
    "RegExZQV.CompileOptionMultiline.Set",
    "RegExZQV.CompileOptionUngreedy.Set",
    "RegExZQV.CompileOptionNewLineAny.Set",
    "RegExZQV.CompileOptionUnicodeCodePoints.Set",
    "application.FrontmostZQV as Boolean.Set",
};

namespace {
// The table's address; filled once, never changed or freed afterwards.
void** gTable = nullptr;

template <class R, class... Args>
R call(Slot slot, Args... args) {
  // A null table or slot is passed on unchanged, and the signature travels with it so the call can
  // be reported by name.
  return qx::host::callPluginSlot<R>(gTable ? gTable[slot] : nullptr, kSignatures[slot], args...);
}

// A property accessor receives the number stored in its property record after
// the object; the host knows it for every bound "Class.Prop.Get"/".Set".
std::int32_t propertyParam(Slot slot) {
  // A signature the host keeps no property record for gives 0.
  return qx::host::pluginPropertyParam(kSignatures[slot]).value_or(0);
}
}  // namespace

void _InitPluginEntrypoints() {
  gTable = qx::host::RuntimeAllocatePluginEntrypointsTable(kSlotCount);
  // Slots are filled in enum order, so slot i always holds the lookup of kSignatures[i].
  for (std::int32_t i = 0; i < kSlotCount; ++i) {
    gTable[i] = qx::host::RuntimeLookupPluginEntrypoint(kSignatures[i]);
  }
}

void* slotAddress(Slot slot) { return gTable ? gTable[slot] : nullptr; }

std::vector<std::string> unboundSignatures() {
  std::vector<std::string> missing;
  for (std::int32_t i = 0; i < kSlotCount; ++i) {
    const auto slot = static_cast<Slot>(i);
    // The placeholder and the CFObjectZQV and RegExZQV init and exit slots are looked up but never
    // called through a wrapper, so a missing one is not reported.
    const bool called = slot != kPlaceholder && slot != kCFObjectInit && slot != kCFObjectExit && slot != kRegExExit;
    if (called && !slotAddress(slot)) missing.emplace_back(kSignatures[slot]);
  }
  return missing;
}

std::int32_t PopupArrow_Facing_Get(VELTobjectStruct* arrow) {
  // Property accessors take the object, then the property record's number, then the new value for
  // a setter; the getter passes no value.
  return call<std::int32_t>(kPopupArrowFacingGet, arrow, propertyParam(kPopupArrowFacingGet));
}
void PopupArrow_Facing_Set(VELTobjectStruct* arrow, std::int32_t value) {
  call<void>(kPopupArrowFacingSet, arrow, propertyParam(kPopupArrowFacingSet), value);
}
VELTstringStruct* FolderItem_UnixpathZQV(VELTobjectStruct* folderItem) {
  return call<VELTstringStruct*>(kFolderItemUnixpath, folderItem);
}
// Method wrappers such as this one pass their arguments straight through with no property number.
VELTobjectStruct* NewCFStringZQV2(VELTstringStruct* s) {
  return call<VELTobjectStruct*>(kNewCFString, s);
}
VELTobjectStruct* CFStringZQV_Normalize(VELTobjectStruct* cfString, std::int32_t form) {
  return call<VELTobjectStruct*>(kCFStringNormalize, cfString, form);
}
VELTstringStruct* CFStringZQV_Str(VELTobjectStruct* cfString) {
  return call<VELTstringStruct*>(kCFStringStr, cfString);
}
void RegExZQV_Constructor(VELTobjectStruct* regex, std::int32_t vecSize) {
  call<void>(kRegExConstructor, regex, vecSize);
}
bool RegExZQV_Compile(VELTobjectStruct* regex, VELTstringStruct* pattern) {
  return call<bool>(kRegExCompile, regex, pattern);
}
std::int32_t RegExZQV_Execute(VELTobjectStruct* regex, VELTstringStruct* text, std::int32_t start) {
  return call<std::int32_t>(kRegExExecute, regex, text, start);
}
std::int32_t RegExZQV_OffsetCharacters(VELTobjectStruct* regex, std::int32_t index) {
  // The index picks which offset to read; the regular-expression search code reads 0 and 1 for a
  // match's start and end.
  return call<std::int32_t>(kRegExOffsetCharacters, regex, index);
}
void RegExZQV_CompileOptionCaseLess_Set(VELTobjectStruct* regex, bool value) {
  call<void>(kRegExCompileOptionCaseLess, regex, propertyParam(kRegExCompileOptionCaseLess), value);
}
void RegExZQV_CompileOptionMultiline_Set(VELTobjectStruct* regex, bool value) {
  call<void>(kRegExCompileOptionMultiline, regex, propertyParam(kRegExCompileOptionMultiline), value);
}
void RegExZQV_CompileOptionUngreedy_Set(VELTobjectStruct* regex, bool value) {
  call<void>(kRegExCompileOptionUngreedy, regex, propertyParam(kRegExCompileOptionUngreedy), value);
}
void RegExZQV_CompileOptionNewLineAny_Set(VELTobjectStruct* regex, bool value) {
  call<void>(kRegExCompileOptionNewLineAny, regex, propertyParam(kRegExCompileOptionNewLineAny), value);
}
void RegExZQV_CompileOptionUnicodeCodePoints_Set(VELTobjectStruct* regex, bool value) {
  call<void>(kRegExCompileOptionUnicodeCodePoints, regex, propertyParam(kRegExCompileOptionUnicodeCodePoints), value);
}
void Application_FrontmostZQV_Set(VELTobjectStruct* application, bool value) {
  call<void>(kApplicationFrontmostSet, application, value);
}

}  // namespace app::entries
