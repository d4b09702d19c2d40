// The plug-in interface between the framework's host and every plug-in library.
//
// Host and plug-ins include this one header and nothing else of each other.
// A plug-in exports `VELTPluginMain`, receives the host's resolver, finds host
// entries by name and hands the host static registration records. The records
// keep the word order of the original 32-bit layout; on this 64-bit platform a
// word that holds an address or a function is pointer-sized, integers and codes
// stay 32-bit. Word numbers in the comments are the positions in that order.
#pragma once

#include <cstdint>

extern "C" {

// ---------------------------------------------------------------- handles

// A host object. Its first word is the class's method table; a plug-in class's
// instance data lies at the object's address plus the class record's
// `dataOffset`, which the host writes at registration.
struct VELTobjectStruct;

// A host string. Its layout is part of the interface: hosts older than version
// 2012.0 let plug-ins read it directly.
struct VELTstringStruct {
  std::int32_t refCount;   // word 0
  char* buffer;            // word 1: one length byte, the text bytes, one zero byte
  std::int32_t allocated;  // word 2: bytes allocated at `buffer`
  std::int32_t length;     // word 3: the text's byte length
  std::uint32_t encoding;  // word 4: text encoding number, 0xFFFF for none
};

// A host memory block (a host object).
struct VELTmemoryBlockStruct;

// The host's resolver: entry name to the address of the host function of that
// name, or null when the host has none.
using VELTResolver = void* (*)(const char* entryName);

// The one export of every plug-in library.
using VELTPluginMainFunction = void (*)(VELTResolver resolver);

// ---------------------------------------------------------------- records

// A function word of a property record that names no function: the host reads
// or writes the 32-bit field at (object + dataOffset + param) itself.
inline constexpr std::uintptr_t kVELTFieldBacked = ~std::uintptr_t{0};

inline constexpr std::int32_t kVELTClassFlags = 4;
inline constexpr std::int32_t kVELTMethodFlags = 4;
inline constexpr std::int32_t kVELTPropertyFlags = 6;

// A property: 12 words; words 0 to 9 are the control-version-9 layout.
struct VELTproperty {
  std::uintptr_t word0;       // 0: always 0
  const char* name;           // 1
  const char* type;           // 2: as written in declarations ("Integer", "String", ...)
  std::int32_t flags;         // 3: kVELTPropertyFlags
  std::uintptr_t getter;      // 4: function (object, param) -> value, or kVELTFieldBacked
  std::uintptr_t setter;      // 5: function (object, param, value), 0, or kVELTFieldBacked
  std::int32_t param;         // 6: passed to getter and setter; a field's offset when field-backed
  std::uintptr_t word7;       // 7
  std::uintptr_t word8;       // 8
  std::uintptr_t word9;       // 9
  std::uintptr_t word10;      // 10: no place in the version-9 layout
  std::uintptr_t word11;      // 11: no place in the version-9 layout
};

// The version-9 property: words 0 to 9 of VELTproperty, laid out identically.
struct VELTproperty9 {
  std::uintptr_t word0;
  const char* name;
  const char* type;
  std::int32_t flags;
  std::uintptr_t getter;
  std::uintptr_t setter;
  std::int32_t param;
  std::uintptr_t word7;
  std::uintptr_t word8;
  std::uintptr_t word9;
};

// A method: 6 words; words 0 to 3 are the version-9 layout.
struct VELTmethodDefinition {
  std::uintptr_t function;    // 0
  std::uintptr_t setter;      // 1: 0, or the function that receives an assigned value
  const char* declaration;    // 2: the member's signature string as registered
  std::int32_t flags;         // 3: kVELTMethodFlags
  std::uintptr_t word4;       // 4: no place in the version-9 layout
  std::uintptr_t word5;       // 5: no place in the version-9 layout
};

struct VELTmethodDefinition9 {
  std::uintptr_t function;
  std::uintptr_t setter;
  const char* declaration;
  std::int32_t flags;
};

// The records that the class words 11 and 18 point to. This plug-in interface
// never fills them; they exist so that the version-9 conversion keeps its shape.
struct VELTrecord16 {         // 4 words
  std::uintptr_t word0, word1, word2, word3;
};
struct VELTrecord16v9 {       // words 0 and 1
  std::uintptr_t word0, word1;
};
struct VELTrecord20 {         // 5 words
  std::uintptr_t word0, word1, word2, word3, word4;
};
struct VELTrecord20v9 {       // words 0 to 2
  std::uintptr_t word0, word1, word2;
};

// A class: 29 words for control versions 10 to 12; words 0 to 24 for version 9.
// Table words hold the address of the table as an integer, since after the
// version-9 conversion they point to records of the shorter layout.
struct VELTclassDefinition {
  std::int32_t version;              // 0: control version of the record
  const char* name;                  // 1: class name; for an extension, the host class
  const char* superName;             // 2: superclass name, null for none
  std::int32_t dataSize;             // 3: instance data size in bytes
  std::int32_t dataOffset;           // 4: written by the host at registration
  std::uintptr_t constructor;        // 5: void (object), 0 for none
  std::uintptr_t destructor;         // 6: void (object), 0 for none
  std::uintptr_t properties;         // 7: VELTproperty[] (VELTproperty9[] in version 9)
  std::int32_t propertyCount;        // 8
  std::uintptr_t methods;            // 9: VELTmethodDefinition[] (...9[] in version 9)
  std::int32_t methodCount;          // 10
  std::uintptr_t records16;          // 11: VELTrecord16[] (VELTrecord16v9[] in version 9)
  std::int32_t records16Count;       // 12
  std::uintptr_t word13;             // 13
  std::uintptr_t word14;             // 14
  std::uintptr_t word15;             // 15
  std::uintptr_t word16;             // 16: 0 in version 9
  std::uintptr_t word17;             // 17: 0 in version 9
  std::uintptr_t records20;          // 18: VELTrecord20[] (VELTrecord20v9[] in version 9)
  std::int32_t records20Count;       // 19
  std::int32_t flags;                // 20: kVELTClassFlags
  std::uintptr_t properties2;        // 21: second property table
  std::int32_t properties2Count;     // 22
  std::uintptr_t sharedMethods;      // 23: methods that take no object
  std::int32_t sharedMethodCount;    // 24
  std::uintptr_t word25;             // 25 to 28: no place in the version-9 layout
  std::uintptr_t word26;
  std::uintptr_t word27;
  std::uintptr_t word28;
};

// The version-9 class record: words 0 to 24, laid out as the prefix above.
struct VELTclassDefinition9 {
  std::int32_t version;
  const char* name;
  const char* superName;
  std::int32_t dataSize;
  std::int32_t dataOffset;
  std::uintptr_t constructor;
  std::uintptr_t destructor;
  std::uintptr_t properties;
  std::int32_t propertyCount;
  std::uintptr_t methods;
  std::int32_t methodCount;
  std::uintptr_t records16;
  std::int32_t records16Count;
  std::uintptr_t word13;
  std::uintptr_t word14;
  std::uintptr_t word15;
  std::uintptr_t word16;
  std::uintptr_t word17;
  std::uintptr_t records20;
  std::int32_t records20Count;
  std::int32_t flags;
  std::uintptr_t properties2;
  std::int32_t properties2Count;
  std::uintptr_t sharedMethods;
  std::int32_t sharedMethodCount;
};

// The bytes of a host string in some encoding, as "PluginGetStringData" fills them.
struct VELTstringData {
  const void* data;           // the bytes, followed by a terminator
  std::int32_t length;        // text bytes, terminator not counted
  std::uint32_t encoding;     // encoding of the bytes; 0xFFFF: as stored
};

// Element types of "RuntimeArrayCreateSingleDimBoundedArray".
enum VELTArrayType : std::int32_t {
  kVELTArrayInt32 = 0,
  kVELTArrayString = 3,
};

// ---------------------------------------------------------------- text encodings

inline constexpr std::uint32_t kVELTEncodingMacRoman = 0;
inline constexpr std::uint32_t kVELTEncodingUTF16 = 0x100;
inline constexpr std::uint32_t kVELTEncodingWindowsLatin1 = 0x500;
inline constexpr std::uint32_t kVELTEncodingASCII = 0x600;
inline constexpr std::uint32_t kVELTEncodingUTF8 = 0x08000100;
inline constexpr std::uint32_t kVELTEncodingUTF32 = 0x0C000100;
inline constexpr std::uint32_t kVELTEncodingNone = 0xFFFF;

}  // extern "C"

static_assert(sizeof(VELTproperty9) <= sizeof(VELTproperty));
static_assert(sizeof(VELTmethodDefinition9) <= sizeof(VELTmethodDefinition));
static_assert(sizeof(VELTclassDefinition9) <= sizeof(VELTclassDefinition));
