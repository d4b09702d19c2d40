// The nineteen members that the plug-in adds to the host's class "application".
// None of them reads the application object it is called on.
#include <ctime>

#include "folder_items.h"
#include "host_entries.h"
#include "macos/apple_help.h"
#include "macos/cf_bundle.h"
#include "macos/cf_ref.h"
#include "macos/process_manager.h"
#include "records.h"
#include "string_conversion.h"

namespace zqv {

namespace {

using macos::CFRef;
using CFStringHolder = CFRef<CFStringRef>;

// Converts a host string and puts the result in a CFRef holder, so the CF string lasts only as
// long as the holder in the caller's scope.
CFStringHolder cfString(VELTstringStruct* string) { return CFStringHolder(QXString2CFString(string)); }

// The current process's information, with the buffers the caller points to.
bool currentProcessInformation(ProcessInfoRec& info) {
  // Callers point processAppSpec or processName at their own buffers before calling; fields left
  // null by the zeroed record are not filled.
  ProcessSerialNumber current{};
  if (GetCurrentProcess(&current) != noErr) return false;
  // GetProcessInformation reads the record's length field to know how much to fill, so it has to
  // be set on each call.
  info.processInfoLength = sizeof(ProcessInfoRec);
  return GetProcessInformation(&current, &info) == noErr;
}

bool GetAppFrontmost(VELTobjectStruct*) {
  // Front and current are compared with SameProcess, not field by field; a failure in any of the
  // three calls answers False.
  ProcessSerialNumber front{};
  ProcessSerialNumber current{};
  if (GetFrontProcess(&front) != noErr || GetCurrentProcess(&current) != noErr) return false;
  Boolean same = false;
  if (SameProcess(&current, &front, &same) != noErr) return false;
  return same != 0;
}

// The assigned value is not read: assigning False brings the process forward too.
void SetAppFrontmost(VELTobjectStruct*, bool) {
  // A failure of GetCurrentProcess or SetFrontProcess is dropped, because a setter has no result
  // to carry it.
  ProcessSerialNumber current{};
  if (GetCurrentProcess(&current) == noErr) SetFrontProcess(&current);
}

VELTobjectStruct* GetApplicationFile(VELTobjectStruct*) {
  // Only processAppSpec is given a buffer here, so of the record's pointed-to data only the spec
  // is asked for.
  ProcessInfoRec info{};
  FSSpec spec{};
  info.processAppSpec = &spec;
  if (!currentProcessInformation(info)) return nullptr;
  return VELTFolderItemFromFSSpec(&spec);
}

VELTstringStruct* GetAppMacCreator(VELTobjectStruct*) {
  // No buffers are needed: the signature is a plain field of the record, turned into a
  // four-character string.
  ProcessInfoRec info{};
  if (!currentProcessInformation(info)) return nullptr;
  return fourCharCodeString(info.processSignature);
}

VELTstringStruct* GetAppDisplayname(VELTobjectStruct*) {
  // CopyProcessName is tried first for the whole name; the record's MacRoman copy is only the
  // fallback.
  ProcessSerialNumber current{};
  if (GetCurrentProcess(&current) != noErr) return nullptr;
  CFStringRef name = nullptr;
  if (CopyProcessName(&current, &name) == noErr) {
    // The holder releases the copied name once the host string has been built from it.
    CFStringHolder owned(name);
    return CFString2QXString(name);
  }
  // A Pascal string fits in 256 bytes: one length byte and up to 255 characters. Zeroing it means
  // a name never written reads as length 0.
  unsigned char stored[256] = {};
  ProcessInfoRec info{};
  info.processInfoLength = sizeof(ProcessInfoRec);
  info.processName = stored;
  if (GetProcessInformation(&current, &info) != noErr) return nullptr;
  // stored[0] is the length and the characters start at stored + 1; for a name "Foo" the buffer
  // holds 3, 'F', 'o', 'o'.
  return VELTBuildUnicodeString(stored + 1, stored[0], kVELTEncodingMacRoman);
}

double GetLaunchTime(VELTobjectStruct*) {
  ProcessInfoRec info{};
  // -1.0 marks a failed lookup; otherwise the record's launch date, widened to double.
  if (!currentProcessInformation(info)) return -1.0;
  return static_cast<double>(info.processLaunchDate);
}

// The whole count of clock ticks: a 32-bit cut of it would wrap after 71
// minutes of processor time at a million ticks a second.
double ProcessTime(VELTobjectStruct*) {
  const std::clock_t ticks = std::clock();
  // std::clock answers (clock_t)-1 when processor time is unavailable; that case is reported as
  // this fixed value rather than as -1.0.
  if (ticks == static_cast<std::clock_t>(-1)) return 4294967295.0;
  return static_cast<double>(ticks);
}

bool AmIBundled(VELTobjectStruct*) {
  // kCurrentProcess in the low word names the calling process without a GetCurrentProcess call.
  const ProcessSerialNumber current{0, kCurrentProcess};
  FSRef location{};
  if (GetProcessBundleLocation(&current, &location) != noErr) return false;
  FSCatalogInfo info{};
  if (FSGetCatalogInfo(&location, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr) return false;
  // Bundled means the process's bundle location is a folder; a location that is a plain file
  // answers False.
  return (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

// "Me" is the calling process, whichever process is in front.
bool HideMe(VELTobjectStruct*) {
  ProcessSerialNumber current{};
  if (GetCurrentProcess(&current) != noErr) return false;
  // Any result other than noErr from ShowHideProcess becomes False.
  return ShowHideProcess(&current, false) == noErr;
}

// The calling process stays shown; every other process is hidden. A caller
// without a window has nothing to keep shown.
bool HideOthers(VELTobjectStruct*) {
  ProcessSerialNumber current{};
  if (GetCurrentProcess(&current) != noErr) return false;
  // Showing itself first keeps the caller visible; appIsDaemon is let through, so a caller without
  // a user interface still hides the others.
  const OSErr shown = ShowHideProcess(&current, true);
  if (shown != noErr && shown != appIsDaemon) return false;
  // Starting from kNoProcess makes the first GetNextProcess give the first process in the list.
  ProcessSerialNumber process{0, kNoProcess};
  if (GetNextProcess(&process) != noErr) return false;
  // A do-while, since the first process has already been fetched. Each process is visited, the
  // caller's own one is skipped by SameProcess, and a failure hiding one process does not stop the
  // walk.
  do {
    Boolean same = false;
    if (SameProcess(&process, &current, &same) == noErr && !same) ShowHideProcess(&process, false);
  } while (GetNextProcess(&process) == noErr);
  // True once the walk ends, whatever each hide answered.
  return true;
}

// A folder item for a URL of the main bundle, made by `copyURL`.
VELTobjectStruct* bundleFolderItem(CFURLRef (*copyURL)(CFBundleRef)) {
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (bundle == nullptr) return nullptr;
  // The copied URL is owned by the CFRef. A null URL, or one with no FSRef, gives nil.
  CFRef<CFURLRef> url(copyURL(bundle));
  FSRef reference{};
  if (!url || !CFURLGetFSRef(url.get(), &reference)) return nullptr;
  return VELTFolderItemFromFSRef(reference);
}

// Both folder members share bundleFolderItem and differ only in which URL of the main bundle they
// copy.
VELTobjectStruct* GetBundleFolder(VELTobjectStruct*) { return bundleFolderItem(CFBundleCopyBundleURL); }
VELTobjectStruct* GetBundleResourceFolder(VELTobjectStruct*) {
  return bundleFolderItem(CFBundleCopyResourcesDirectoryURL);
}

VELTstringStruct* localizedString(CFStringRef key, CFStringRef table) {
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (bundle == nullptr) return nullptr;
  // The key is also the fallback value, so a key without a translation answers the key itself; a
  // null table means the bundle's default strings table.
  CFStringHolder localized(CFBundleCopyLocalizedString(bundle, key, key, table));
  return CFString2QXString(localized.get());
}

VELTstringStruct* GetBundleLocalized1(VELTobjectStruct*, VELTstringStruct* key) {
  // A key that cannot be converted answers nil before the bundle is consulted.
  CFStringHolder cfKey = cfString(key);
  if (!cfKey) return nullptr;
  return localizedString(cfKey.get(), nullptr);
}

// A nil table gives nil, not the default table.
VELTstringStruct* GetBundleLocalized2(VELTobjectStruct*, VELTstringStruct* key, VELTstringStruct* fromTable) {
  // Both strings are converted before either is tested, so each holder releases whatever was made.
  CFStringHolder cfKey = cfString(key);
  CFStringHolder cfTable = cfString(fromTable);
  if (!cfKey || !cfTable) return nullptr;
  return localizedString(cfKey.get(), cfTable.get());
}

VELTobjectStruct* GetBundleResourceFolderItemLocalized(VELTobjectStruct*, VELTstringStruct* resourceName,
                                                       VELTstringStruct* resourceType,
                                                       VELTstringStruct* subDirectory) {
  // Only a missing name is refused here. To CFBundleCopyResourceURL a null type means any
  // extension and a null subdirectory means the top of the resources folder.
  if (resourceName == nullptr) return nullptr;
  CFStringHolder name = cfString(resourceName);
  CFStringHolder type = cfString(resourceType);
  CFStringHolder folder = cfString(subDirectory);
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (bundle == nullptr) return nullptr;
  CFRef<CFURLRef> url(CFBundleCopyResourceURL(bundle, name.get(), type.get(), folder.get()));
  FSRef reference{};
  if (!url || !CFURLGetFSRef(url.get(), &reference)) return nullptr;
  return VELTFolderItemFromFSRef(reference);
}

std::int32_t RegisterHelpBook(VELTobjectStruct*) {
  CFBundleRef bundle = CFBundleGetMainBundle();
  // -1 when there is no main bundle or its URL has no FSRef; otherwise the Apple Help result code.
  if (bundle == nullptr) return -1;
  FSRef reference{};
  {
    // The URL lives only inside this block; registering needs just the FSRef.
    CFRef<CFURLRef> url(CFBundleCopyBundleURL(bundle));
    if (!url || !CFURLGetFSRef(url.get(), &reference)) return -1;
  }
  return AHRegisterHelpBook(&reference);
}

std::int32_t LookupHelpBookAnchor(VELTobjectStruct*, VELTstringStruct* bookName, VELTstringStruct* anchor) {
  // No argument is checked here: the converted strings go to AHLookupAnchor as they are, and its
  // result code comes back as the integer.
  CFStringHolder book = cfString(bookName);
  CFStringHolder cfAnchor = cfString(anchor);
  return AHLookupAnchor(book.get(), cfAnchor.get());
}

std::int32_t GotoHelpBookPage(VELTobjectStruct*, VELTstringStruct* bookName, VELTstringStruct* path,
                              VELTstringStruct* anchor) {
  // As with the anchor lookup, nothing is checked and the Apple Help result is answered as it
  // comes.
  CFStringHolder book = cfString(bookName);
  CFStringHolder cfPath = cfString(path);
  CFStringHolder cfAnchor = cfString(anchor);
  return AHGotoPage(book.get(), cfPath.get(), cfAnchor.get());
}

std::int32_t GotoMainHelpBookTOC(VELTobjectStruct*, bool developer) {
  // True picks the developer table of contents, False the user one.
  return AHGotoMainTOC(developer ? kAHTOCTypeDeveloper : kAHTOCTypeUser);
}

std::int32_t SearchHelpBook(VELTobjectStruct*, VELTstringStruct* bookName, VELTstringStruct* query) {
  // Unlike the other help members, a nil query is refused with -1 before any conversion; bookName
  // is passed on even when nil.
  if (query == nullptr) return -1;
  CFStringHolder book = cfString(bookName);
  CFStringHolder cfQuery = cfString(query);
  return AHSearch(book.get(), cfQuery.get());
}

// Each entry pairs a getter with an optional setter and the declaration the host parses;
// FrontmostZQV is the one entry with a setter, so it is the only assignable member.
VELTmethodDefinition appMethods[] = {
    {word(GetApplicationFile), 0, "ApplicationFileZQV as folderitem", kVELTMethodFlags, 0, 0},
    {word(GetAppFrontmost), word(SetAppFrontmost), "FrontmostZQV as Boolean", kVELTMethodFlags, 0, 0},
    {word(GetAppMacCreator), 0, "ApplicationCreatorCodeZQV as string", kVELTMethodFlags, 0, 0},
    {word(GetAppDisplayname), 0, "ApplicationNameZQV as string", kVELTMethodFlags, 0, 0},
    {word(GetBundleFolder), 0, "BundleFolderZQV as folderitem", kVELTMethodFlags, 0, 0},
    {word(GetBundleLocalized1), 0, "BundleLocalizedStringZQV(key as string) as string", kVELTMethodFlags, 0, 0},
    {word(GetBundleLocalized2), 0, "BundleLocalizedStringZQV(key as string,fromtable as string) as string",
     kVELTMethodFlags, 0, 0},
    {word(GetBundleResourceFolderItemLocalized), 0,
     "BundleResourceFolderItemLocalizedZQV(ResourceName as string, ResourceType as string, SubDirectory as "
     "string) as folderitem",
     kVELTMethodFlags, 0, 0},
    {word(GetBundleResourceFolder), 0, "BundleResourceFolderZQV as folderitem", kVELTMethodFlags, 0, 0},
    {word(RegisterHelpBook), 0, "RegisterHelpBookZQV as integer", kVELTMethodFlags, 0, 0},
    {word(LookupHelpBookAnchor), 0, "LookupHelpBookAnchorZQV(bookname as string, anchor as string) as integer",
     kVELTMethodFlags, 0, 0},
    {word(GotoHelpBookPage), 0,
     "GotoHelpBookPageZQV(bookname as string, path as string, anchor as string) as integer", kVELTMethodFlags, 0,
     0},
    {word(GotoMainHelpBookTOC), 0, "GotoMainHelpBookTOCZQV(developer as boolean) as integer", kVELTMethodFlags, 0,
     0},
    {word(SearchHelpBook), 0, "SearchHelpBookZQV(bookname as string, query as string) as integer",
     kVELTMethodFlags, 0, 0},
    {word(AmIBundled), 0, "IsBundleZQV as boolean", kVELTMethodFlags, 0, 0},
    {word(GetLaunchTime), 0, "LaunchTimeZQV as double", kVELTMethodFlags, 0, 0},
    {word(ProcessTime), 0, "ProcessTimeZQV as double", kVELTMethodFlags, 0, 0},
    {word(HideMe), 0, "HideMeZQV as boolean", kVELTMethodFlags, 0, 0},
    {word(HideOthers), 0, "HideOthersZQV as boolean", kVELTMethodFlags, 0, 0},
};

}  // namespace

// dataSize 0 and no constructor or destructor: these members add no instance data and keep no
// state of their own.
VELTclassDefinition appClass = classRecord({
    .name = "application",
    .dataSize = 0,
    .constructor = 0,
    .destructor = 0,
    .properties = 0,
    .propertyCount = 0,
    .methods = tableWord(appMethods),
    .methodCount = countOf(appMethods),
    .sharedMethods = 0,
    .sharedMethodCount = 0,
});

}  // namespace zqv
