// The File Manager over POSIX paths. An FSRef or FSSpec is an opaque handle
// that names one absolute path for the life of the process: it holds an index
// into a process-wide table of paths, so it stays valid however long the path
// is and whatever bytes its names hold (Linux names need not be UTF-8).
// All-zero handles name nothing; every call given one fails.
//
// Names in HFSUniStr255 are UTF-16. A name byte sequence that is not valid
// UTF-8 maps each offending byte b to the lone surrogate U+DC00+b, so every
// name converts to UTF-16 and back to exactly its bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "macos/mac_types.h"

extern "C" {

using UniCharCount = unsigned long;
using TextEncoding = UInt32;

inline constexpr OSErr bdNamErr = -37;  // a name with '/' or NUL, "." or ".."

struct FSRef {
  UInt8 hidden[80];
};

// 70 bytes, packed as on the original system: vRefNum and parID encode the
// path table index; name is a display name only (a length byte, then up to 63
// bytes of the leaf name, shortened at a UTF-8 character boundary).
#pragma pack(push, 2)
struct FSSpec {
  SInt16 vRefNum;
  SInt32 parID;
  unsigned char name[64];
};
#pragma pack(pop)

struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
};

using FSCatalogInfoBitmap = UInt32;
inline constexpr FSCatalogInfoBitmap kFSCatInfoNone = 0x0;
inline constexpr FSCatalogInfoBitmap kFSCatInfoNodeFlags = 0x2;
inline constexpr FSCatalogInfoBitmap kFSCatInfoNodeID = 0x10;

inline constexpr UInt16 kFSNodeIsDirectoryMask = 0x0010;
inline constexpr UInt32 fsRtParID = 1;
inline constexpr UInt32 fsRtDirID = 2;

struct FSCatalogInfo {
  UInt16 nodeFlags;  // kFSNodeIsDirectoryMask for a folder
  SInt16 volume;     // unused: 0
  UInt32 parentDirID;
  UInt32 nodeID;     // the inode number (low 32 bits); fsRtDirID for a volume's root
};

// nodeID: a volume's root (a mount point, "/" at least) answers fsRtDirID; any
// other item whose low 32 inode bits are 1 or 2 gets bit 31 set so that it is
// never taken for a root. The parent of a volume's root is the all-zero FSRef.
// fnfErr when the item no longer exists, nsvErr for an all-zero FSRef,
// paramErr for a null or unknown one.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);

// path: zero-terminated bytes. Relative paths are taken from the working
// folder. The folders on the way are resolved (symbolic links, "..", "//");
// the last name is kept as given. fnfErr when the item does not exist.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The path as zero-terminated bytes; paramErr when it does not fit, the
// terminator included.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
// The child of parent with the UTF-16 name (see above for names that are not
// UTF-8). bdNamErr for '/', NUL, "." or ".."; fnfErr when no such item exists.
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef);

}  // extern "C"

namespace macos {

// The path that an FSRef or FSSpec names (false for one that names nothing).
bool FSRefGetPOSIXPath(const FSRef* ref, std::string* out);
bool FSSpecGetPOSIXPath(const FSSpec* spec, std::string* out);
// Handles for a path, taken as FSPathMakeRef takes it; the item must exist.
OSErr FSRefFromPOSIXPath(std::string_view path, FSRef* ref);
OSErr FSSpecFromPOSIXPath(std::string_view path, FSSpec* spec);

// The lossless name conversions described above.
std::u16string FileNameToUnicode(std::string_view nameBytes);
std::optional<std::string> FileNameFromUnicode(std::u16string_view name);

}  // namespace macos
