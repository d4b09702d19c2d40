/*
 * Resolves the host's version, picks a control version from 9 to 12 and registers the plug-in's
 * classes and global methods. For control versions of 10 and up each class record goes to the host
 * as it stands. For version 9 the record is rewritten in place into the version-9 layout, and each
 * of its tables is converted into a zero-filled heap copy. The version must be chosen before any
 * class is registered, because registerClassRecord and FixClass read CurrentVELTControlVersion.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host_entries.h"
#include "records.h"

namespace zqv {

// Stays 9 until VELTPluginMain replaces it, so conversions made before then use the version-9
// path.
std::int32_t CurrentVELTControlVersion = 9;

namespace {

// A converted table: count records of `To`, each the leading words of a
// `From`. Sizes follow the host's 32-bit rule: count × record size modulo
// 2^32, allocated only within 1..0x7FFFFFFF bytes.
template <typename From, typename To>
To* convertTable(std::uintptr_t table, std::int32_t count, void (*copy)(From& from, To& to)) {
  // A null table or zero count gives null. A count of 3 with 40-byte records asks for 120 bytes. A
  // count of -1 wraps to 0xFFFFFFD8 bytes, which is over the limit, so it gives null.
  if (table == 0 || count == 0) return nullptr;
  const std::uint32_t size = static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(sizeof(To));
  if (size < 1 || size > 0x7FFFFFFF) return nullptr;
  auto* converted = static_cast<To*>(std::calloc(size, 1));
  auto* source = reinterpret_cast<From*>(table);
  // Copies stop at `count` or at the end of the allocation, whichever comes first. Because calloc
  // zero-fills, any record left uncopied reads as zeros.
  for (std::int32_t i = 0; converted != nullptr && i < count && static_cast<std::uint32_t>(i + 1) * sizeof(To) <= size; ++i) {
    copy(source[i], converted[i]);
  }
  return converted;
}

// Only the leading words carry over; any later words of the source record are dropped.
void copyMethod(VELTmethodDefinition& from, VELTmethodDefinition9& to) {
  to = VELTmethodDefinition9{from.function, from.setter, from.declaration, from.flags};
}
void copyProperty(VELTproperty& from, VELTproperty9& to) {
  to = VELTproperty9{from.word0, from.name,  from.type,  from.flags, from.getter,
                     from.setter, from.param, from.word7, from.word8, from.word9};
}
// Besides copying, this points the source record's word1 at its converted copy, so the static
// table now refers to heap memory.
void copyRecord16(VELTrecord16& from, VELTrecord16v9& to) {
  to = VELTrecord16v9{from.word0, from.word1};
  from.word1 = reinterpret_cast<std::uintptr_t>(&to);
}
void copyRecord20(VELTrecord20& from, VELTrecord20v9& to) {
  to = VELTrecord20v9{from.word0, from.word1, from.word2};
}

template <typename From, typename To>
std::uintptr_t convertWord(std::uintptr_t table, std::int32_t count, void (*copy)(From&, To&)) {
  return reinterpret_cast<std::uintptr_t>(convertTable(table, count, copy));
}

// 2013.03 and up gives 12, 2013.02 gives 11, 2012.5 gives 10, and 2011.9 or a NaN gives 9.
std::int32_t chooseControlVersion(double hostVersion) {
  // Ordered comparisons: a NaN fails them all.
  if (hostVersion >= 2013.03) return 12;
  if (hostVersion >= 2013.0) return 11;
  if (hostVersion >= 2012.0) return 10;
  return 9;
}

// From version 10 up only the version word is stamped; the record and its tables go to the host
// unconverted.
void registerClassRecord(VELTclassDefinition& record, void (*registerRecord)(VELTclassDefinition*)) {
  if (CurrentVELTControlVersion >= 10) {
    record.version = CurrentVELTControlVersion;
    registerRecord(&record);
    return;
  }
  // The host keeps the record's address: the converted words go over the
  // static record, whose tail words keep their values.
  VELTclassDefinition9* converted = FixClass(&record);
  // If FixClass fails, the record is registered in its current layout.
  if (converted != nullptr) std::memcpy(&record, converted, sizeof(VELTclassDefinition9));
  registerRecord(&record);
  // Only the class struct is freed. The converted tables stay allocated, because the rewritten
  // record now points at them.
  std::free(converted);
}

// Rounds up to a multiple of 16 in unsigned arithmetic: 37 becomes 48, 48 stays 48, 0 stays 0.
std::int32_t roundUpTo16(std::int32_t size) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(size) + 15u) & ~15u);
}

}  // namespace

VELTproperty9* FixProperties(std::uintptr_t table, std::int32_t count) {
  return convertTable<VELTproperty, VELTproperty9>(table, count, copyProperty);
}

// Returns null only when the struct itself cannot be allocated. A table whose conversion fails
// leaves a null word beside its original count.
VELTclassDefinition9* FixClass(const VELTclassDefinition* record) {
  auto* fixed = static_cast<VELTclassDefinition9*>(std::calloc(1, sizeof(VELTclassDefinition9)));
  if (fixed == nullptr) return nullptr;
  fixed->version = CurrentVELTControlVersion;
  fixed->name = record->name;
  fixed->superName = record->superName;
  fixed->dataSize = record->dataSize;
  fixed->dataOffset = record->dataOffset;
  fixed->constructor = record->constructor;
  fixed->destructor = record->destructor;
  fixed->properties = reinterpret_cast<std::uintptr_t>(FixProperties(record->properties, record->propertyCount));
  fixed->propertyCount = record->propertyCount;
  fixed->methods = convertWord<VELTmethodDefinition, VELTmethodDefinition9>(record->methods, record->methodCount,
                                                                            copyMethod);
  fixed->methodCount = record->methodCount;
  fixed->records16 = convertWord<VELTrecord16, VELTrecord16v9>(record->records16, record->records16Count,
                                                              copyRecord16);
  fixed->records16Count = record->records16Count;
  fixed->word13 = record->word13;
  fixed->word14 = record->word14;
  fixed->word15 = record->word15;
  // Zero whatever the source record held in these words.
  fixed->word16 = 0;
  fixed->word17 = 0;
  fixed->records20 = convertWord<VELTrecord20, VELTrecord20v9>(record->records20, record->records20Count,
                                                              copyRecord20);
  fixed->records20Count = record->records20Count;
  fixed->flags = record->flags;
  // The second property table goes through the same conversion as the first.
  fixed->properties2 = reinterpret_cast<std::uintptr_t>(FixProperties(record->properties2, record->properties2Count));
  fixed->properties2Count = record->properties2Count;
  fixed->sharedMethods = convertWord<VELTmethodDefinition, VELTmethodDefinition9>(
      record->sharedMethods, record->sharedMethodCount, copyMethod);
  fixed->sharedMethodCount = record->sharedMethodCount;
  return fixed;
}

}  // namespace zqv

// With a null resolver neither entry is looked up: the plug-in version is not registered and
// qxversion_qxversion keeps its prior value.
extern "C" __attribute__((visibility("default"))) void VELTPluginMain(VELTResolver resolver) {
  using namespace zqv;
  gResolver = resolver;
  auto registerPluginVersion =
      resolver ? reinterpret_cast<qx_entry::RegisterPluginVersion>(resolver("RegisterPluginVersion")) : nullptr;
  auto getVersion = resolver ? reinterpret_cast<qx_entry::GetQXVersion>(resolver("VELTGetQXVersion")) : nullptr;
  if (getVersion != nullptr) qxversion_qxversion = getVersion();

  // Must precede the registerClassRecord calls, which read this value.
  CurrentVELTControlVersion = chooseControlVersion(qxversion_qxversion);
  if (registerPluginVersion != nullptr) registerPluginVersion(CurrentVELTControlVersion);

  // Only the two classes registered with VELTRegisterClass get their data sizes rounded to 16;
  // appClass is registered as an extension and keeps its size.
  EnvironmentClass.dataSize = roundUpTo16(EnvironmentClass.dataSize);
  registerClassRecord(EnvironmentClass, VELTRegisterClass);
  processClass.dataSize = roundUpTo16(processClass.dataSize);
  registerClassRecord(processClass, VELTRegisterClass);
  registerClassRecord(appClass, VELTRegisterClassExtension);
  // The global method record is passed as it is, with no version-9 conversion.
  VELTRegisterMethod(&globalMethods);
}
