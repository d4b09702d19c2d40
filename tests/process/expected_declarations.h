// Every declaration that libZQVProcess registers, as the host binds them:
// property names first, then methods, then shared methods, in record order.
#pragma once

#include <string>
#include <vector>

namespace zqv_expected {

// Count is the one property; the rest are methods, in the order the host binds them.
inline const std::vector<std::string> environment = {
    "Count", "Lines as string()", "Names as string()", "Update", "Name(Index as integer) as string",
    "Value(Index as integer) as string", "Get(name as string) as string",
    "Add(name as string,value as string) as boolean"};
// Entries 0 to 13 are properties, 14 to 34 are methods and 35 to 39 are shared methods.
// KillProcess appears three times, told apart only by its parameter lists.
inline const std::vector<std::string> process = {
    "Name", "Visible", "FrontProcess", "CurrentProcess", "MacType", "MacCreator", "MemorySize", "MemoryFree",
    "LaunchProcess", "CPUTime", "Path", "ProcessID", "Flags", "Lasterror",
    "TransformToForegroundApplication as integer", "MacProcessSerial as Memoryblock",
    "WinProcessImagePath as string", "WinFullProcessImagePath as string", "WinModulePath as string",
    "GetCurrentProcess", "GetFrontProcess", "SameAs(other as ProcessZQV) as boolean", "Bundle as folderitem",
    "Update", "GetNextProcess as boolean", "KillProcess as integer",
    "KillProcess(timeoutms as integer) as integer", "QuitProcess as integer", "GetFirstProcess",
    "SetServiceMode(ismode as boolean) as boolean", "GetProcess(serial as memoryblock)",
    "ProcessInformationCFDictionary as object", "SetFrontProcessWithOptions(options as integer)",
    "BundleID as string", "Priority as integer",
    "KillProcess(ProcessID as integer, timeout as integer) as integer", "CurrentProcessID as integer",
    "Priority(ProcessID as integer) as integer",
    "WinSetPriorityClass(ProcessID as integer, PriorityClass as integer) as integer",
    "WinGetPriorityClass(ProcessID as integer) as integer"};
// The declarations must match the bound text exactly, so the missing space after the comma in the
// fromtable overload is part of it.
inline const std::vector<std::string> application = {
    "ApplicationFileZQV as folderitem", "FrontmostZQV as Boolean", "ApplicationCreatorCodeZQV as string",
    "ApplicationNameZQV as string", "BundleFolderZQV as folderitem",
    "BundleLocalizedStringZQV(key as string) as string",
    "BundleLocalizedStringZQV(key as string,fromtable as string) as string",
    "BundleResourceFolderItemLocalizedZQV(ResourceName as string, ResourceType as string, SubDirectory as "
    "string) as folderitem",
    "BundleResourceFolderZQV as folderitem", "RegisterHelpBookZQV as integer",
    "LookupHelpBookAnchorZQV(bookname as string, anchor as string) as integer",
    "GotoHelpBookPageZQV(bookname as string, path as string, anchor as string) as integer",
    "GotoMainHelpBookTOCZQV(developer as boolean) as integer",
    "SearchHelpBookZQV(bookname as string, query as string) as integer", "IsBundleZQV as boolean",
    "LaunchTimeZQV as double", "ProcessTimeZQV as double", "HideMeZQV as boolean", "HideOthersZQV as boolean"};

// Of `process`, the shared methods are the last five.
inline constexpr std::size_t kProcessPropertyCount = 14;
// With 40 entries in process, 14 properties and 5 shared methods leave 40 − 14 − 5 = 21 instance
// methods.
inline constexpr std::size_t kProcessSharedCount = 5;

}  // namespace zqv_expected
