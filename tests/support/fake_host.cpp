/*
 * Stands in for the runtime that hosts plug-ins. The constructor publishes one FakeHost as
 * current, and a plug-in resolves plain entry functions by name through resolver(); each entry
 * forwards to the current host. The host keeps objects as zeroed blocks (a header, then the
 * class's data) with their side data in objects_, reference-counted strings in strings_, and every
 * registration in the order it arrived. loadPlugin loads a private copy of a library and hands its
 * entry point the resolver. Tests can hide entries, make some resolve only from a later lookup,
 * make string building throw, and read methods and properties straight from the registered
 * records.
 */
#include "fake_host.h"

#include <dlfcn.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

#include "macos/cf_string.h"

namespace quelba::test {

namespace {

// Set by the constructor and cleared by the destructor; the entries abort while it is null.
FakeHost* gCurrent = nullptr;

// The only declaration LoadGlobalMethod answers.
constexpr const char* kLenBDeclaration = "LenB( s as string ) as integer";

// Copies of plug-ins live as files until the test process ends: the dynamic
// loader tells libraries apart by file identity, and a deleted copy's inode
// could be handed to the next copy.
struct PluginCopies {
  // Removed only when the static below is destroyed at process exit.
  std::vector<std::string> paths;
  ~PluginCopies() {
    for (const auto& path : paths) ::unlink(path.c_str());
  }
};
PluginCopies& pluginCopies() {
  static PluginCopies copies;
  return copies;
}

// Gives ICU converter names for host encodings. Any other code, None included, gives nullptr,
// which makes convert fail.
const char* converterName(std::uint32_t encoding) {
  switch (encoding) {
    case kVELTEncodingMacRoman: return "macintosh";
    case kVELTEncodingUTF16: return "UTF16_PlatformEndian";
    case kVELTEncodingWindowsLatin1: return "windows-1252";
    case kVELTEncodingASCII: return "US-ASCII";
    case kVELTEncodingUTF8: return "UTF-8";
    case kVELTEncodingUTF32: return "UTF32_PlatformEndian";
    default: return nullptr;
  }
}

}  // namespace

// The host entries: plain functions that serve the current host.
struct FakeHostEntries {
  // Aborts, rather than dereferencing null, when a plug-in calls in after its host is gone.
  static FakeHost& host() {
    if (gCurrent == nullptr) std::abort();
    return *gCurrent;
  }

  static void RegisterPluginVersion(std::int32_t version) { host().announcedControlVersion_ = version; }
  static double GetQXVersion() { return host().version_; }
  static void RegisterClass(VELTclassDefinition* record) { host().registerClass(record, FakeHost::RecordKind::Class); }
  static void RegisterClassExtension(VELTclassDefinition* record) {
    host().registerClass(record, FakeHost::RecordKind::ClassExtension);
  }
  static void RegisterMethod(VELTmethodDefinition* record) {
    host().registrations_.push_back({FakeHost::RecordKind::Method, record});
  }

  static VELTobjectStruct* NewInstance(const char* className) {
    return className ? host().newInstance(className) : nullptr;
  }
  static void LockObject(VELTobjectStruct* object) { host().lockObject(object); }
  static void UnlockObject(VELTobjectStruct* object) { host().unlockObject(object); }
  // Records class, Message and ErrorNumber (0 when unset) at the moment of raising. The host holds
  // one lock on the newest exception only, releasing the one it held before.
  static void RaiseException(VELTobjectStruct* exception) {
    FakeHost& h = host();
    if (exception == nullptr) return;
    h.lockObject(exception);
    h.raised_.push_back({h.className(exception), h.stringProperty(exception, "Message"),
                         h.intProperty(exception, "ErrorNumber").value_or(0)});
    if (h.pendingException_ != nullptr) h.unlockObject(h.pendingException_);
    h.pendingException_ = exception;
  }
  // The stored string gains a lock and the one it replaces loses one. A null value empties the
  // slot but keeps its key.
  static void SetPropValueString(VELTobjectStruct* object, const char* property, VELTstringStruct* value) {
    FakeHost& h = host();
    auto found = h.objects_.find(object);
    if (found == h.objects_.end() || property == nullptr) return;
    if (value != nullptr) h.lockString(value);
    auto& slot = found->second.strings[property];
    if (slot != nullptr) h.unlockString(slot);
    slot = value;
  }
  static void SetPropValueInt(VELTobjectStruct* object, const char* property, std::int32_t value) {
    FakeHost& h = host();
    auto found = h.objects_.find(object);
    if (found == h.objects_.end() || property == nullptr) return;
    found->second.ints[property] = value;
  }

  // Every call is counted, bad arguments included, and the count is checked before the arguments.
  // With failBuildsFrom_ 3 and failBuildsCount_ 2, calls 3 and 4 throw and call 5 succeeds; a
  // negative count throws from call 3 on.
  static VELTstringStruct* BuildString(const char* bytes, std::int32_t length) {
    FakeHost& h = host();
    const int call = ++h.builtStrings_;
    if (h.failBuildsFrom_ > 0 && call >= h.failBuildsFrom_ &&
        (h.failBuildsCount_ < 0 || call < h.failBuildsFrom_ + h.failBuildsCount_)) {
      throw std::bad_alloc();
    }
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    // Built with no encoding; a plug-in sets one with SetStringEncoding.
    return h.newString(std::string_view(bytes ? bytes : "", static_cast<std::size_t>(length)), kVELTEncodingNone);
  }
  static void SetStringEncoding(VELTstringStruct* string, std::uint32_t encoding) {
    if (string != nullptr) string->encoding = encoding;
  }
  static VELTstringStruct* ConvertString(VELTstringStruct* string, std::uint32_t encoding) {
    if (string == nullptr) return nullptr;
    auto converted = FakeHost::convert(FakeHost::bytes(string), string->encoding, encoding);
    // The converted string is new, with a count of 1 held by the caller.
    return converted ? host().newString(*converted, encoding) : nullptr;
  }
  static std::uint32_t GetStringEncoding(VELTstringStruct* string) {
    return string ? string->encoding : kVELTEncodingNone;
  }
  static const void* GetStringCFString(VELTstringStruct* string, std::uint8_t) {
    if (string == nullptr) return nullptr;
    const std::string text = FakeHost::bytes(string);
    // A string with no encoding is read as MacRoman, and the host code is passed unchanged as the
    // CF encoding.
    const std::uint32_t encoding = string->encoding == kVELTEncodingNone ? kVELTEncodingMacRoman : string->encoding;
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size()), encoding, false);
  }
  static void LockString(VELTstringStruct* string) { host().lockString(string); }
  static void UnlockString(VELTstringStruct* string) { host().unlockString(string); }
  // Copies the text, converted only when a different known encoding is asked for, into a buffer
  // with four zero bytes after it, enough to end even UTF-32. stringData_ tracks the buffer so
  // that the destructor frees any left undisposed.
  static bool GetStringData(VELTstringStruct* string, std::uint32_t encoding, VELTstringData* out) {
    if (string == nullptr || out == nullptr) return false;
    std::string text = FakeHost::bytes(string);
    if (encoding != kVELTEncodingNone && encoding != string->encoding) {
      auto converted = FakeHost::convert(text, string->encoding, encoding);
      if (!converted) return false;
      text = *converted;
    }
    auto* buffer = static_cast<char*>(std::calloc(text.size() + 4, 1));
    std::memcpy(buffer, text.data(), text.size());
    *out = VELTstringData{buffer, static_cast<std::int32_t>(text.size()), encoding};
    host().stringData_.insert(buffer);
    return true;
  }
  static void DisposeStringData(VELTstringData* data) {
    if (data == nullptr) return;
    host().stringData_.erase(data->data);
    std::free(const_cast<void*>(data->data));
    data->data = nullptr;
  }
  static const char* StringGetCString(VELTstringStruct* string) {
    // buffer[0] is a length byte; the text starts after it and newString ends it with a zero byte.
    return string && string->buffer ? string->buffer + 1 : nullptr;
  }
  static std::int32_t LenB(VELTstringStruct* string) { return string ? string->length : 0; }
  static void* LoadGlobalMethod(const char*, const char* declaration) {
    if (declaration != nullptr && std::strcmp(declaration, kLenBDeclaration) == 0) {
      return reinterpret_cast<void*>(&LenB);
    }
    return nullptr;
  }

  static VELTobjectStruct* FolderItemFromFSSpec(const FSSpec* spec) {
    if (spec == nullptr) return nullptr;
    // The path stays empty if the FSSpec cannot be turned into one.
    FakeHost::FolderItemOrigin origin{FakeHost::FolderItemOrigin::Route::FSSpec, *spec, {}, {}, {}};
    macos::FSSpecGetPOSIXPath(spec, &origin.path);
    return makeFolderItem(std::move(origin));
  }
  static VELTobjectStruct* FolderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name) {
    if (parent == nullptr || name == nullptr) return nullptr;
    FakeHost::FolderItemOrigin origin{FakeHost::FolderItemOrigin::Route::ParentFSRef, {}, *parent, {}, {}};
    // The name is clipped to 255 UTF-16 units.
    origin.name.assign(reinterpret_cast<const char16_t*>(name->unicode), std::min<std::size_t>(name->length, 255));
    std::string parentPath;
    auto leaf = macos::FileNameFromUnicode(origin.name);
    if (macos::FSRefGetPOSIXPath(parent, &parentPath) && leaf) {
      // A root parent avoids a double slash: "/" and "a" give "/a", while "/tmp" and "a" give
      // "/tmp/a". If either conversion fails, the path stays empty and FolderItemGetNativePath
      // answers null.
      origin.path = parentPath == "/" ? "/" + *leaf : parentPath + "/" + *leaf;
    }
    return makeFolderItem(std::move(origin));
  }
  static VELTobjectStruct* makeFolderItem(FakeHost::FolderItemOrigin origin) {
    FakeHost& h = host();
    VELTobjectStruct* item = h.newInstance("FolderItem");
    // at() throws when the FolderItem class has been forgotten, because newInstance then answers
    // null.
    h.objects_.at(item).folderItem = std::move(origin);
    return item;
  }
  static VELTstringStruct* FolderItemGetNativePath(VELTobjectStruct* item) {
    FakeHost& h = host();
    auto origin = h.folderItemOrigin(item);
    if (!origin || origin->path.empty()) return nullptr;
    return h.newString(origin->path, kVELTEncodingNone);
  }
  static VELTmemoryBlockStruct* NewMemoryBlock(std::int32_t size) { return host().newMemoryBlock(size); }
  static void* MemoryBlockGetPtr(VELTmemoryBlockStruct* block) {
    auto* bytes = host().memoryBlockBytes(block);
    return bytes ? bytes->data() : nullptr;
  }
  static std::int32_t MemoryBlockGetSize(VELTmemoryBlockStruct* block) {
    auto* bytes = host().memoryBlockBytes(block);
    return bytes ? static_cast<std::int32_t>(bytes->size()) : 0;
  }
  static VELTobjectStruct* CreateArray(std::int32_t elementType, std::int32_t upperBound) {
    FakeHost& h = host();
    // Only int32 and string arrays; an upper bound of -1 is an empty array.
    if (upperBound < -1 || (elementType != kVELTArrayInt32 && elementType != kVELTArrayString)) return nullptr;
    VELTobjectStruct* array = h.newInstance("Array");
    h.objects_.at(array).array = FakeHost::ArrayInfo{elementType, upperBound};
    return array;
  }

  // Entry names mapped to addresses; resolve applies the hiding and offering rules before it looks
  // here.
  static const std::map<std::string, void*>& table() {
    static const std::map<std::string, void*> entries = {
        {"RegisterPluginVersion", reinterpret_cast<void*>(&RegisterPluginVersion)},
        {"VELTGetQXVersion", reinterpret_cast<void*>(&GetQXVersion)},
        {"PluginRegisterClass", reinterpret_cast<void*>(&RegisterClass)},
        {"PluginRegisterClassExtension", reinterpret_cast<void*>(&RegisterClassExtension)},
        {"PluginRegisterMethod", reinterpret_cast<void*>(&RegisterMethod)},
        {"PluginNewInstance", reinterpret_cast<void*>(&NewInstance)},
        {"VELTLockObject", reinterpret_cast<void*>(&LockObject)},
        {"VELTUnlockObject", reinterpret_cast<void*>(&UnlockObject)},
        {"RuntimeRaiseException", reinterpret_cast<void*>(&RaiseException)},
        {"VELTSetPropValueString", reinterpret_cast<void*>(&SetPropValueString)},
        {"VELTSetPropValueInt", reinterpret_cast<void*>(&SetPropValueInt)},
        {"VELTBuildString", reinterpret_cast<void*>(&BuildString)},
        {"VELTSetStringEncoding", reinterpret_cast<void*>(&SetStringEncoding)},
        {"VELTConvertString", reinterpret_cast<void*>(&ConvertString)},
        {"VELTGetStringEncoding", reinterpret_cast<void*>(&GetStringEncoding)},
        {"VELTGetStringCFString", reinterpret_cast<void*>(&GetStringCFString)},
        {"VELTLockString", reinterpret_cast<void*>(&LockString)},
        {"VELTUnlockString", reinterpret_cast<void*>(&UnlockString)},
        {"PluginGetStringData", reinterpret_cast<void*>(&GetStringData)},
        {"PluginDisposeStringData", reinterpret_cast<void*>(&DisposeStringData)},
        {"StringGetCString", reinterpret_cast<void*>(&StringGetCString)},
        {"VELTLoadGlobalMethod", reinterpret_cast<void*>(&LoadGlobalMethod)},
        {"FolderItemFromFSSpec", reinterpret_cast<void*>(&FolderItemFromFSSpec)},
        {"VELTFolderItemFromParentFSRef", reinterpret_cast<void*>(&FolderItemFromParentFSRef)},
        {"VELTFolderItemGetNativePath", reinterpret_cast<void*>(&FolderItemGetNativePath)},
        {"newMemoryBlock", reinterpret_cast<void*>(&NewMemoryBlock)},
        {"memoryBlockGetPtr", reinterpret_cast<void*>(&MemoryBlockGetPtr)},
        {"memoryBlockGetSize", reinterpret_cast<void*>(&MemoryBlockGetSize)},
        {"RuntimeArrayCreateSingleDimBoundedArray", reinterpret_cast<void*>(&CreateArray)},
    };
    return entries;
  }

  // Plug-ins receive this function as their resolver.
  static void* Resolve(const char* name) { return name ? host().resolve(name) : nullptr; }
};

// ---------------------------------------------------------------- host

FakeHost::FakeHost() {
  if (gCurrent != nullptr) throw std::logic_error("one FakeHost at a time");
  gCurrent = this;
  // Built-in classes with no data of their own; a test may redefine them with defineClass or drop
  // them with forgetClass.
  for (const char* name : {"RuntimeException", "NilObjectException", "OutOfMemoryException", "FolderItem",
                           "MemoryBlock", "Array", "application"}) {
    defineClass(name, 0);
  }
}

FakeHost::~FakeHost() {
  // The pending exception's lock goes first, so the loop below can destroy that object.
  clearRaised();
  // Whatever a test left alive goes now, plug-in destructors included.
  while (!objects_.empty()) destroy(objects_.begin()->first);
  // Strings still alive are freed whatever their counts.
  for (VELTstringStruct* string : strings_) {
    std::free(string->buffer);
    delete string;
  }
  for (const void* data : stringData_) std::free(const_cast<void*>(data));
  gCurrent = nullptr;
}

FakeHost* FakeHost::current() { return gCurrent; }

VELTResolver FakeHost::resolver() const { return &FakeHostEntries::Resolve; }

void FakeHost::hideEntry(const std::string& name) { hidden_.insert(name); }
void FakeHost::showEntry(const std::string& name) {
  hidden_.erase(name);
  offeredFrom_.erase(name);
}
void FakeHost::offerEntryFromLookup(const std::string& name, int lookup) { offeredFrom_[name] = lookup; }

int FakeHost::lookupCount(const std::string& name) const {
  auto found = lookups_.find(name);
  return found == lookups_.end() ? 0 : found->second;
}

void* FakeHost::entryAddress(const std::string& name) {
  auto found = FakeHostEntries::table().find(name);
  return found == FakeHostEntries::table().end() ? nullptr : found->second;
}

// Every lookup is counted, hidden ones too. After offerEntryFromLookup("X", 2), the first lookup
// of X answers null and the second its address.
void* FakeHost::resolve(const char* name) {
  const int lookup = ++lookups_[name];
  if (hidden_.count(name) != 0) return nullptr;
  auto offered = offeredFrom_.find(name);
  if (offered != offeredFrom_.end() && lookup < offered->second) return nullptr;
  return entryAddress(name);
}

// ---------------------------------------------------------------- plug-ins

void* FakeHost::Plugin::lookup(const char* name) const { return dlsym(handle_, name); }

FakeHost::Plugin FakeHost::loadPlugin(const std::string& path, bool callEntryPoint) {
  // mkstemps replaces the six X's and keeps the three-character ".so" suffix.
  std::string copy = (std::filesystem::temp_directory_path() / "quelba-plugin-XXXXXX.so").string();
  const int fd = ::mkstemps(copy.data(), 3);
  if (fd < 0) throw std::runtime_error("cannot make a copy of " + path);
  ::close(fd);
  // Overwrite is needed because mkstemps has already created the file.
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  pluginCopies().paths.push_back(copy);
  // Each copy is a separate library with its own statics; RTLD_LOCAL keeps its symbols out of
  // later lookups in other libraries.
  void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  Plugin plugin(handle);
  // With callEntryPoint false, a test can call VELTPluginMain itself.
  if (callEntryPoint) {
    auto main = plugin.symbol<VELTPluginMainFunction>("VELTPluginMain");
    if (main == nullptr) throw std::runtime_error(path + " has no VELTPluginMain");
    main(resolver());
  }
  return plugin;
}

std::string FakeHost::bundlePluginPath(const std::string& fileName) {
  return std::string(QUELBA_BUNDLE_DIR) + "/Plugins/" + fileName;
}

// ---------------------------------------------------------------- registrations

void FakeHost::registerClass(VELTclassDefinition* record, RecordKind kind) {
  // Each record is listed, null and extension records too, but only a named Class record becomes
  // instantiable. Registering a name again replaces its class and drops any setUp.
  registrations_.push_back({kind, record});
  if (record == nullptr || record->name == nullptr || kind != RecordKind::Class) return;
  // The plug-in finds its instance data right after the host's header.
  record->dataOffset = kObjectHeaderSize;
  HostClass& hostClass = classes_[record->name];
  hostClass.name = record->name;
  hostClass.dataSize = record->dataSize;
  hostClass.record = record;
  hostClass.setUp = {};
}

VELTclassDefinition* FakeHost::registeredClass(const std::string& name, RecordKind kind) const {
  // Searched newest first, so the latest registration of a name wins.
  for (auto it = registrations_.rbegin(); it != registrations_.rend(); ++it) {
    if (it->kind != kind) continue;
    auto* record = static_cast<VELTclassDefinition*>(it->record);
    if (record != nullptr && record->name != nullptr && name == record->name) return record;
  }
  return nullptr;
}

// Class and extension records for the name, in registration order.
std::vector<const VELTclassDefinition*> FakeHost::recordsOf(const std::string& className) const {
  std::vector<const VELTclassDefinition*> records;
  for (const auto& registration : registrations_) {
    if (registration.kind == RecordKind::Method) continue;
    auto* record = static_cast<const VELTclassDefinition*>(registration.record);
    if (record != nullptr && record->name != nullptr && className == record->name) records.push_back(record);
  }
  return records;
}

namespace {

// A record's method table read in the layout its version word names.
template <typename Visit>
void forEachMethod(const VELTclassDefinition& record, std::uintptr_t table, std::int32_t count, Visit visit) {
  if (table == 0) return;
  for (std::int32_t i = 0; i < count; ++i) {
    // Version 9 records use the VELT*9 layouts; every other version uses the current ones.
    if (record.version == 9) {
      const auto& method = reinterpret_cast<const VELTmethodDefinition9*>(table)[i];
      visit(method.declaration, FakeHost::Member{method.function, method.setter});
    } else {
      const auto& method = reinterpret_cast<const VELTmethodDefinition*>(table)[i];
      visit(method.declaration, FakeHost::Member{method.function, method.setter});
    }
  }
}

template <typename Visit>
void forEachProperty(const VELTclassDefinition& record, Visit visit) {
  if (record.properties == 0) return;
  for (std::int32_t i = 0; i < record.propertyCount; ++i) {
    if (record.version == 9) {
      const auto& p = reinterpret_cast<const VELTproperty9*>(record.properties)[i];
      visit(p.name, FakeHost::Property{p.type ? p.type : "", p.getter, p.setter, p.param});
    } else {
      const auto& p = reinterpret_cast<const VELTproperty*>(record.properties)[i];
      visit(p.name, FakeHost::Property{p.type ? p.type : "", p.getter, p.setter, p.param});
    }
  }
}

}  // namespace

// Across records in registration order, the first matching declaration wins.
std::optional<FakeHost::Member> FakeHost::method(const std::string& className, const std::string& declaration) const {
  std::optional<Member> found;
  for (const auto* record : recordsOf(className)) {
    forEachMethod(*record, record->methods, record->methodCount, [&](const char* d, Member m) {
      if (!found && d != nullptr && declaration == d) found = m;
    });
  }
  return found;
}

std::optional<FakeHost::Member> FakeHost::sharedMethod(const std::string& className,
                                                       const std::string& declaration) const {
  std::optional<Member> found;
  for (const auto* record : recordsOf(className)) {
    forEachMethod(*record, record->sharedMethods, record->sharedMethodCount, [&](const char* d, Member m) {
      if (!found && d != nullptr && declaration == d) found = m;
    });
  }
  return found;
}

std::optional<FakeHost::Member> FakeHost::globalMethod(const std::string& declaration) const {
  for (const auto& registration : registrations_) {
    if (registration.kind != RecordKind::Method) continue;
    auto* record = static_cast<const VELTmethodDefinition*>(registration.record);
    if (record != nullptr && record->declaration != nullptr && declaration == record->declaration) {
      return Member{record->function, record->setter};
    }
  }
  return std::nullopt;
}

std::optional<FakeHost::Property> FakeHost::property(const std::string& className, const std::string& name) const {
  std::optional<Property> found;
  for (const auto* record : recordsOf(className)) {
    forEachProperty(*record, [&](const char* n, Property p) {
      if (!found && n != nullptr && name == n) found = p;
    });
  }
  return found;
}

std::vector<std::string> FakeHost::declarations(const std::string& className) const {
  std::vector<std::string> all;
  for (const auto* record : recordsOf(className)) {
    forEachProperty(*record, [&](const char* n, const Property&) { all.emplace_back(n ? n : ""); });
    auto add = [&](const char* d, const Member&) { all.emplace_back(d ? d : ""); };
    forEachMethod(*record, record->methods, record->methodCount, add);
    forEachMethod(*record, record->sharedMethods, record->sharedMethodCount, add);
  }
  return all;
}

std::int32_t FakeHost::readIntProperty(VELTobjectStruct* object, const std::string& className,
                                       const std::string& name) const {
  auto p = property(className, name);
  if (!p) throw std::out_of_range("no property " + className + "." + name);
  // A field-backed property is an int at the given offset in the instance data; any other getter
  // is called with the object and param.
  if (p->getter == kVELTFieldBacked) {
    std::int32_t value;
    std::memcpy(&value, reinterpret_cast<char*>(object) + kObjectHeaderSize + p->param, sizeof value);
    return value;
  }
  return call<std::int32_t>(p->getter, object, p->param);
}

void FakeHost::writeIntProperty(VELTobjectStruct* object, const std::string& className, const std::string& name,
                                std::int32_t value) const {
  auto p = property(className, name);
  // A zero setter means the property cannot be written.
  if (!p || p->setter == 0) throw std::out_of_range("no settable property " + className + "." + name);
  if (p->setter == kVELTFieldBacked) {
    std::memcpy(reinterpret_cast<char*>(object) + kObjectHeaderSize + p->param, &value, sizeof value);
    return;
  }
  call<void>(p->setter, object, p->param, value);
}

// ---------------------------------------------------------------- objects

void FakeHost::defineClass(const std::string& name, std::int32_t dataSize,
                           std::function<void(VELTobjectStruct*)> setUp) {
  classes_[name] = HostClass{name, dataSize, std::move(setUp), nullptr};
}

void FakeHost::forgetClass(const std::string& name) { classes_.erase(name); }

// The block is zeroed, with 16 spare bytes after the data. The caller gets the first reference;
// the host setUp runs before the plug-in constructor.
VELTobjectStruct* FakeHost::newInstance(const std::string& className) {
  auto found = classes_.find(className);
  if (found == classes_.end()) return nullptr;
  const HostClass& hostClass = found->second;
  const std::size_t dataSize = static_cast<std::size_t>(std::max(hostClass.dataSize, 0));
  auto* memory = static_cast<char*>(std::calloc(1, kObjectHeaderSize + dataSize + 16));
  auto* header = reinterpret_cast<ObjectHeader*>(memory);
  header->classWord = &hostClass;
  header->refCount = 1;
  auto* object = reinterpret_cast<VELTobjectStruct*>(memory);
  objects_[object] = ObjectInfo{&hostClass, {}, {}, {}, {}, {}};
  if (hostClass.setUp) hostClass.setUp(object);
  if (hostClass.record != nullptr && hostClass.record->constructor != 0) {
    call<void>(hostClass.record->constructor, object);
  }
  return object;
}

void FakeHost::lockObject(VELTobjectStruct* object) {
  if (object != nullptr && isLive(object)) ++reinterpret_cast<ObjectHeader*>(object)->refCount;
}

void FakeHost::unlockObject(VELTobjectStruct* object) {
  if (object == nullptr || !isLive(object)) return;
  // The count reaching zero destroys the object.
  if (--reinterpret_cast<ObjectHeader*>(object)->refCount == 0) destroy(object);
}

void FakeHost::destroy(VELTobjectStruct* object) {
  // The entry stays in objects_ while the plug-in destructor runs, so the object is still live for
  // that code; its strings are released afterwards.
  ObjectInfo info = std::move(objects_.at(object));
  if (info.hostClass->record != nullptr && info.hostClass->record->destructor != 0) {
    call<void>(info.hostClass->record->destructor, object);
  }
  objects_.erase(object);
  for (auto& [name, string] : info.strings) {
    if (string != nullptr) unlockString(string);
  }
  std::free(object);
}

std::int32_t FakeHost::refCount(VELTobjectStruct* object) const {
  return isLive(object) ? reinterpret_cast<ObjectHeader*>(object)->refCount : 0;
}

std::string FakeHost::className(VELTobjectStruct* object) const {
  auto found = objects_.find(object);
  return found == objects_.end() ? std::string() : found->second.hostClass->name;
}

std::optional<std::string> FakeHost::stringProperty(VELTobjectStruct* object, const std::string& name) const {
  auto found = objects_.find(object);
  if (found == objects_.end()) return std::nullopt;
  auto value = found->second.strings.find(name);
  if (value == found->second.strings.end() || value->second == nullptr) return std::nullopt;
  return bytes(value->second);
}

std::optional<std::int32_t> FakeHost::intProperty(VELTobjectStruct* object, const std::string& name) const {
  auto found = objects_.find(object);
  if (found == objects_.end()) return std::nullopt;
  auto value = found->second.ints.find(name);
  if (value == found->second.ints.end()) return std::nullopt;
  return value->second;
}

std::optional<FakeHost::ArrayInfo> FakeHost::arrayInfo(VELTobjectStruct* object) const {
  auto found = objects_.find(object);
  return found == objects_.end() ? std::nullopt : found->second.array;
}

VELTmemoryBlockStruct* FakeHost::newMemoryBlock(std::int32_t size) {
  if (size < 0) return nullptr;
  VELTobjectStruct* block = newInstance("MemoryBlock");
  objects_.at(block).memory.assign(static_cast<std::size_t>(size), 0);
  return reinterpret_cast<VELTmemoryBlockStruct*>(block);
}

std::vector<unsigned char>* FakeHost::memoryBlockBytes(VELTmemoryBlockStruct* block) {
  auto found = objects_.find(reinterpret_cast<VELTobjectStruct*>(block));
  // Null for any object that is not a MemoryBlock.
  if (found == objects_.end() || found->second.hostClass->name != "MemoryBlock") return nullptr;
  return &found->second.memory;
}

std::optional<FakeHost::FolderItemOrigin> FakeHost::folderItemOrigin(VELTobjectStruct* folderItem) const {
  auto found = objects_.find(folderItem);
  return found == objects_.end() ? std::nullopt : found->second.folderItem;
}

std::string FakeHost::folderItemPath(VELTobjectStruct* folderItem) const {
  auto origin = folderItemOrigin(folderItem);
  return origin ? origin->path : std::string();
}

VELTobjectStruct* FakeHost::newFolderItem(const std::string& path) {
  return FakeHostEntries::makeFolderItem(FolderItemOrigin{FolderItemOrigin::Route::Path, {}, {}, {}, path});
}

// ---------------------------------------------------------------- strings

VELTstringStruct* FakeHost::newString(std::string_view text, std::uint32_t encoding) {
  // The buffer holds a length byte capped at 255, the text and a zero byte. For example, "abc"
  // gives {3, 'a', 'b', 'c', 0} with length 3 and allocated 5.
  auto* string = new VELTstringStruct{};
  string->refCount = 1;
  string->allocated = static_cast<std::int32_t>(text.size() + 2);
  string->buffer = static_cast<char*>(std::malloc(text.size() + 2));
  string->buffer[0] = static_cast<char>(std::min<std::size_t>(text.size(), 255));
  if (!text.empty()) std::memcpy(string->buffer + 1, text.data(), text.size());
  string->buffer[text.size() + 1] = 0;
  string->length = static_cast<std::int32_t>(text.size());
  string->encoding = encoding;
  strings_.insert(string);
  return string;
}

void FakeHost::lockString(VELTstringStruct* string) {
  if (string != nullptr && isLive(string)) ++string->refCount;
}

void FakeHost::unlockString(VELTstringStruct* string) {
  if (string == nullptr || !isLive(string)) return;
  // Freed only when the last lock goes.
  if (--string->refCount > 0) return;
  strings_.erase(string);
  std::free(string->buffer);
  delete string;
}

std::string FakeHost::bytes(const VELTstringStruct* string) {
  if (string == nullptr || string->buffer == nullptr) return {};
  // Reads length rather than the capped length byte, so long texts and embedded zero bytes come
  // through whole.
  return std::string(string->buffer + 1, static_cast<std::size_t>(string->length));
}

std::optional<std::string> FakeHost::convert(std::string_view text, std::uint32_t from, std::uint32_t to) {
  const char* fromName = converterName(from);
  const char* toName = converterName(to);
  // Both encodings must be known, even when they match or the text is empty.
  if (fromName == nullptr || toName == nullptr) return std::nullopt;
  if (from == to || text.empty()) return std::string(text);
  // Four bytes of output per input byte plus 8: ten bytes of text get a 48-byte buffer, and a
  // conversion that needs more fails.
  std::string out(text.size() * 4 + 8, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t written = ucnv_convert(toName, fromName, out.data(), static_cast<std::int32_t>(out.size()),
                                            text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// ---------------------------------------------------------------- exceptions

void FakeHost::clearRaised() {
  // The recorded list and the pending exception are dropped together; unlocking may destroy the
  // exception object.
  raised_.clear();
  if (pendingException_ != nullptr) {
    VELTobjectStruct* pending = pendingException_;
    pendingException_ = nullptr;
    unlockObject(pending);
  }
}

}  // namespace quelba::test
