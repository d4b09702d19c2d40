// A controllable plug-in host for tests, in the way the Vulkan loader tests
// its loader with fake drivers: it answers every entry of qx/host_entries.h in
// a small, self-contained way, loads real plug-in libraries, and lets a test
// shape what the plug-in sees.
//
//   quelba::test::FakeHost host;                 // the current host from now on
//   host.hideEntry("PluginNewInstance");         // the resolver answers null for it
//   host.offerEntryFromLookup("VELTBuildString", 3);  // null for lookups 1 and 2
//   auto plugin = host.loadPlugin(FakeHost::bundlePluginPath("libZQVProcess.so"));
//   auto count = host.method("EnvironmentZQV", "Update");
//   FakeHost::call<void>(count->function, object);
//
// Only one FakeHost exists at a time: the resolver is a plain function and
// finds the host through FakeHost::current().
//
// What the host makes:
// - Strings: VELTstringStruct records with the header's layout (the buffer
//   holds a length byte, the bytes and a zero byte), reference-counted; the
//   host counts the live ones. Conversions between encodings use ICU.
// - Objects: 24 bytes of header (a class word, a reference count, flags)
//   followed by the instance data, so a registered class gets dataOffset 24.
//   Built-in classes: "RuntimeException", "NilObjectException",
//   "OutOfMemoryException" (properties Message and ErrorNumber), "FolderItem",
//   "MemoryBlock", "Array", "application"; a test adds more with defineClass.
//   A plug-in class's constructor runs when the object is made and its
//   destructor when the last reference goes.
// - Exceptions: "RuntimeRaiseException" records what was raised (class,
//   Message, ErrorNumber); the host keeps the pending exception object.
// - Folder items remember what they were made from (an FSSpec, a parent FSRef
//   and a name, or a path); memory blocks hold their bytes; arrays their
//   element type and upper bound.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "macos/file_manager.h"
#include "qx/host_entries.h"
#include "qx/plugin_abi.h"

namespace quelba::test {

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // The host that the resolver and the entries serve; null when none exists.
  static FakeHost* current();

  // ------------------------------------------------------------ resolver
  VELTResolver resolver() const;
  // The resolver answers null for this name.
  void hideEntry(const std::string& name);
  void showEntry(const std::string& name);
  // The resolver answers null for this name until its `lookup`-th lookup (1-based).
  void offerEntryFromLookup(const std::string& name, int lookup);
  // How often the resolver was asked for this name.
  int lookupCount(const std::string& name) const;
  // The host function of that name, whatever the resolver would answer.
  static void* entryAddress(const std::string& name);

  // ------------------------------------------------------------ version
  // What "VELTGetQXVersion" answers (2013.03 unless set).
  void setVersion(double version) { version_ = version; }
  // What the plug-in passed to "RegisterPluginVersion", if anything.
  std::optional<std::int32_t> announcedControlVersion() const { return announcedControlVersion_; }

  // ------------------------------------------------------------ plug-ins
  // A fresh copy of the library at `path`: the file is copied under a new
  // name and loaded, so its statics and records start anew; with
  // `callEntryPoint` its VELTPluginMain runs with this host's resolver.
  // Copies stay loaded for the rest of the test process (the host keeps the
  // records' addresses), as a real host keeps its plug-ins.
  class Plugin {
   public:
    explicit Plugin(void* handle) : handle_(handle) {}
    template <typename T>
    T symbol(const char* name) const {
      return reinterpret_cast<T>(lookup(name));
    }
    void* lookup(const char* name) const;

   private:
    void* handle_;
  };
  Plugin loadPlugin(const std::string& path, bool callEntryPoint = true);
  // <the build's bin folder>/Plugins/<fileName>.
  static std::string bundlePluginPath(const std::string& fileName);

  // ------------------------------------------------------------ registrations
  enum class RecordKind { Class, ClassExtension, Method };
  struct Registration {
    RecordKind kind;
    void* record;  // VELTclassDefinition* or VELTmethodDefinition*, as the plug-in passed it
  };
  const std::vector<Registration>& registrations() const { return registrations_; }
  // The record of the class (or extension) of that name, the last one registered.
  VELTclassDefinition* registeredClass(const std::string& name, RecordKind kind = RecordKind::Class) const;

  // Members read from the registered records, in the layout that the
  // record's version word names (9: the shorter records).
  struct Member {
    std::uintptr_t function = 0;
    std::uintptr_t setter = 0;
  };
  struct Property {
    std::string type;
    std::uintptr_t getter = 0;
    std::uintptr_t setter = 0;
    std::int32_t param = 0;
  };
  // Methods of a class, or of the extensions of a host class ("application").
  std::optional<Member> method(const std::string& className, const std::string& declaration) const;
  std::optional<Member> sharedMethod(const std::string& className, const std::string& declaration) const;
  std::optional<Member> globalMethod(const std::string& declaration) const;
  std::optional<Property> property(const std::string& className, const std::string& name) const;
  // Every declaration of a class's (or extension's) methods and shared
  // methods, and every property name, in registration order.
  std::vector<std::string> declarations(const std::string& className) const;

  // Calls a record's function with the given argument types.
  template <typename R, typename... Args>
  static R call(std::uintptr_t function, Args... args) {
    return reinterpret_cast<R (*)(Args...)>(function)(args...);
  }

  // An Integer property: the field itself when field-backed, else its getter.
  std::int32_t readIntProperty(VELTobjectStruct* object, const std::string& className, const std::string& name) const;
  void writeIntProperty(VELTobjectStruct* object, const std::string& className, const std::string& name,
                        std::int32_t value) const;

  // ------------------------------------------------------------ objects
  // A host class; `setUp` runs on each new object (after zero-filling).
  void defineClass(const std::string& name, std::int32_t dataSize,
                   std::function<void(VELTobjectStruct*)> setUp = {});
  void forgetClass(const std::string& name);
  // What "PluginNewInstance" does: one reference, owned by the caller; nil
  // for a class the host does not know.
  VELTobjectStruct* newInstance(const std::string& className);
  void lockObject(VELTobjectStruct* object);
  void unlockObject(VELTobjectStruct* object);
  std::int32_t refCount(VELTobjectStruct* object) const;
  std::string className(VELTobjectStruct* object) const;
  std::size_t liveObjects() const { return objects_.size(); }
  bool isLive(VELTobjectStruct* object) const { return objects_.count(object) != 0; }
  template <typename T>
  T* instanceData(VELTobjectStruct* object) const {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + kObjectHeaderSize);
  }
  static constexpr std::int32_t kObjectHeaderSize = 24;

  // Values set through "VELTSetPropValueString"/"VELTSetPropValueInt".
  // nullopt: never set, or set to nil.
  std::optional<std::string> stringProperty(VELTobjectStruct* object, const std::string& name) const;
  std::optional<std::int32_t> intProperty(VELTobjectStruct* object, const std::string& name) const;

  struct ArrayInfo {
    std::int32_t elementType;
    std::int32_t upperBound;
  };
  std::optional<ArrayInfo> arrayInfo(VELTobjectStruct* object) const;

  VELTmemoryBlockStruct* newMemoryBlock(std::int32_t size);
  std::vector<unsigned char>* memoryBlockBytes(VELTmemoryBlockStruct* block);

  struct FolderItemOrigin {
    enum class Route { FSSpec, ParentFSRef, Path } route;
    FSSpec spec{};
    FSRef parent{};
    std::u16string name;
    std::string path;  // the route Path: as given; else resolved through the File Manager
  };
  std::optional<FolderItemOrigin> folderItemOrigin(VELTobjectStruct* folderItem) const;
  // The POSIX path of a folder item ("" when it names nothing).
  std::string folderItemPath(VELTobjectStruct* folderItem) const;
  VELTobjectStruct* newFolderItem(const std::string& path);

  // ------------------------------------------------------------ strings
  VELTstringStruct* newString(std::string_view bytes, std::uint32_t encoding);
  void lockString(VELTstringStruct* string);
  void unlockString(VELTstringStruct* string);
  static std::string bytes(const VELTstringStruct* string);
  std::size_t liveStrings() const { return strings_.size(); }
  bool isLive(VELTstringStruct* string) const { return strings_.count(string) != 0; }
  // Records filled by "PluginGetStringData" and not yet disposed.
  std::size_t liveStringData() const { return stringData_.size(); }
  // How often "VELTBuildString" was called.
  int builtStrings() const { return builtStrings_; }
  // "VELTBuildString" throws std::bad_alloc at its calls `from` to
  // `from + count - 1` (1-based, counted from now); count -1: every call from then on.
  void failStringBuilds(int from, int count = -1) {
    failBuildsFrom_ = builtStrings_ + from;
    failBuildsCount_ = count;
  }
  // Text in `from` as bytes in `to`, through ICU; nullopt when either is not
  // one of the encodings of plugin_abi.h (0xFFFF included) or conversion fails.
  static std::optional<std::string> convert(std::string_view bytes, std::uint32_t from, std::uint32_t to);

  // ------------------------------------------------------------ exceptions
  struct RaisedException {
    std::string className;
    std::optional<std::string> message;  // nullopt: Message is nil
    std::int32_t errorNumber = 0;
  };
  const std::vector<RaisedException>& raised() const { return raised_; }
  void clearRaised();

 private:
  struct HostClass {
    std::string name;
    std::int32_t dataSize = 0;
    std::function<void(VELTobjectStruct*)> setUp;
    VELTclassDefinition* record = nullptr;  // a plug-in class
  };
  struct ObjectInfo {
    const HostClass* hostClass;
    std::map<std::string, VELTstringStruct*> strings;
    std::map<std::string, std::int32_t> ints;
    std::optional<ArrayInfo> array;
    std::vector<unsigned char> memory;
    std::optional<FolderItemOrigin> folderItem;
  };
  struct ObjectHeader {
    const void* classWord;
    std::int32_t refCount;
    std::int32_t flags;
    std::uintptr_t reserved;
  };
  static_assert(sizeof(ObjectHeader) == kObjectHeaderSize);

  friend struct FakeHostEntries;
  void* resolve(const char* name);
  void registerClass(VELTclassDefinition* record, RecordKind kind);
  std::vector<const VELTclassDefinition*> recordsOf(const std::string& className) const;
  void destroy(VELTobjectStruct* object);

  double version_ = 2013.03;
  std::optional<std::int32_t> announcedControlVersion_;
  std::set<std::string> hidden_;
  std::map<std::string, int> offeredFrom_;
  std::map<std::string, int> lookups_;
  std::vector<Registration> registrations_;
  std::map<std::string, HostClass> classes_;
  std::map<VELTobjectStruct*, ObjectInfo> objects_;
  std::set<VELTstringStruct*> strings_;
  std::set<const void*> stringData_;
  std::vector<RaisedException> raised_;
  VELTobjectStruct* pendingException_ = nullptr;
  int builtStrings_ = 0;
  int failBuildsFrom_ = 0;
  int failBuildsCount_ = 0;
};

}  // namespace quelba::test
