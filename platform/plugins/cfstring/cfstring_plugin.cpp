// libZQVCFString: CoreFoundation objects for the framework's plug-in host:
// CFObjectZQV and its kinds CFStringZQV, CFMutableStringZQV, CFDictionaryZQV,
// and the global NewCFStringZQV2.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "cf_text.h"
#include "macos/cf_base.h"
#include "plugin_glue/host_connection.h"
#include "plugin_glue/host_objects.h"
#include "plugin_glue/host_strings.h"
#include "plugin_glue/records.h"
#include "qx/plugin_abi.h"

namespace {

using plugin_glue::GuardHostCall;

// Every object of this plug-in carries this in its instance data once its
// constructor has run; the process plug-in checks it before handing over a
// dictionary.
constexpr std::uint32_t kCFObjectMarker = 0x51584346;

// Instance data of CFObjectZQV, shared by all its kinds. The host puts a root
// class's instance data at byte 24 of the object, so the reference lies at
// byte 24 and the marker at byte 32: the process plug-in writes and reads
// those two words directly.
struct CFObjectInstance {
  CFTypeRef handle;  // owned (+1), or null
  std::uint32_t marker;
};
static_assert(offsetof(CFObjectInstance, handle) == 0);
static_assert(offsetof(CFObjectInstance, marker) == 8);
constexpr std::int32_t kRootInstanceDataOffset = 24;

extern VELTclassDefinition cfObjectClass;

CFObjectInstance* InstanceOf(VELTobjectStruct* object) {
  return plugin_glue::InstanceData<CFObjectInstance>(object, cfObjectClass);
}

// The string a CFStringZQV holds; null, with an exception pending, when the
// object is nil or holds no string.
CFStringRef StringOf(VELTobjectStruct* object, const char* member) {
  if (object == nullptr) {
    plugin_glue::RaiseHostException("NilObjectException", std::string(member) + ": the object is nil.");
    return nullptr;
  }
  CFTypeRef handle = InstanceOf(object)->handle;
  if (!zqv_cfstring::IsString(handle)) {
    plugin_glue::RaiseRuntimeException(std::string(member) + ": the object holds no string.");
    return nullptr;
  }
  return static_cast<CFStringRef>(handle);
}

// A new object of one of this plug-in's classes holding `handle`; nil, with
// an exception pending, when the host cannot make one. Takes over the +1
// reference in `handle` in every case.
VELTobjectStruct* NewObjectHolding(const char* className, macos::CFRef<CFTypeRef> handle) {
  plugin_glue::OwnedHostObject object = plugin_glue::NewHostObject(className);
  if (!object) {
    plugin_glue::RaiseRuntimeException(std::string("Cannot create an object of class ") + className + ".");
    return nullptr;
  }
  CFObjectInstance* instance = InstanceOf(object.get());
  if (instance->handle != nullptr) CFRelease(instance->handle);
  instance->handle = handle.release();
  return object.release();
}

// ---------------------------------------------------------------- CFObjectZQV

void CFObjectConstructor(VELTobjectStruct* object) {
  assert(cfObjectClass.dataOffset == kRootInstanceDataOffset);
  CFObjectInstance* instance = InstanceOf(object);
  instance->handle = nullptr;
  instance->marker = kCFObjectMarker;
}

void CFObjectDestructor(VELTobjectStruct* object) {
  CFObjectInstance* instance = InstanceOf(object);
  if (instance->handle != nullptr) CFRelease(instance->handle);
  instance->handle = nullptr;
}

// ---------------------------------------------------------------- CFStringZQV

VELTobjectStruct* Normalize(VELTobjectStruct* object, std::int32_t form) {
  return GuardHostCall<VELTobjectStruct*>(nullptr, [&]() -> VELTobjectStruct* {
    CFStringRef string = StringOf(object, "CFStringZQV.Normalize");
    if (string == nullptr) return nullptr;
    if (!zqv_cfstring::IsNormalizationForm(form)) {
      plugin_glue::RaiseRuntimeException("CFStringZQV.Normalize: unknown normalization form " +
                                         std::to_string(form) + ".");
      return nullptr;
    }
    auto normalized = zqv_cfstring::CreateNormalizedCopy(string, form);
    return NewObjectHolding("CFMutableStringZQV", macos::CFRef<CFTypeRef>{normalized.release()});
  });
}

VELTstringStruct* Str(VELTobjectStruct* object) {
  return GuardHostCall<VELTstringStruct*>(nullptr, [&]() -> VELTstringStruct* {
    CFStringRef string = StringOf(object, "CFStringZQV.Str");
    if (string == nullptr) return nullptr;
    auto bytes = zqv_cfstring::UTF8BytesOf(string);
    if (!bytes) {
      plugin_glue::RaiseRuntimeException("CFStringZQV.Str: the text cannot be converted to UTF-8.");
      return nullptr;
    }
    return plugin_glue::NewUTF8HostString(*bytes).release();
  });
}

// ---------------------------------------------------------------- global

VELTobjectStruct* NewCFStringZQV2(VELTstringStruct* text) {
  return GuardHostCall<VELTobjectStruct*>(nullptr, [&]() -> VELTobjectStruct* {
    if (text == nullptr) return nullptr;
    auto bytes = plugin_glue::HostStringBytes(text, kVELTEncodingUTF8);
    if (!bytes) {
      plugin_glue::RaiseRuntimeException("NewCFStringZQV2: the text cannot be read as UTF-8.");
      return nullptr;
    }
    auto string = zqv_cfstring::CreateStringFromUTF8(*bytes);
    if (!string) {
      plugin_glue::RaiseRuntimeException("NewCFStringZQV2: the text is not valid UTF-8.");
      return nullptr;
    }
    return NewObjectHolding("CFStringZQV", macos::CFRef<CFTypeRef>{string.release()});
  });
}

// ---------------------------------------------------------------- records

using plugin_glue::FunctionWord;
using plugin_glue::MethodRecord;

VELTclassDefinition cfObjectClass = plugin_glue::ClassRecord({
    .name = "CFObjectZQV",
    .dataSize = sizeof(CFObjectInstance),
    .constructor = FunctionWord(&CFObjectConstructor),
    .destructor = FunctionWord(&CFObjectDestructor),
});

VELTmethodDefinition cfStringMethods[] = {
    MethodRecord(FunctionWord(&Normalize), "Normalize(NormalizationForm as integer) as CFMutableStringZQV"),
    MethodRecord(FunctionWord(&Str), "Str as String"),
};

VELTclassDefinition cfStringClass = plugin_glue::ClassRecord({
    .name = "CFStringZQV",
    .superName = "CFObjectZQV",
    .methods = cfStringMethods,
});

// The changeable kind of string: what Normalize answers.
VELTclassDefinition cfMutableStringClass = plugin_glue::ClassRecord({
    .name = "CFMutableStringZQV",
    .superName = "CFStringZQV",
});

// The process plug-in hands a process-information dictionary over in one.
VELTclassDefinition cfDictionaryClass = plugin_glue::ClassRecord({
    .name = "CFDictionaryZQV",
    .superName = "CFObjectZQV",
});

VELTmethodDefinition newCFStringMethod =
    MethodRecord(FunctionWord(&NewCFStringZQV2), "NewCFStringZQV2(s as string) as CFStringZQV");

}  // namespace

extern "C" __attribute__((visibility("default"))) void VELTPluginMain(VELTResolver resolver) {
  plugin_glue::ConnectToHost(resolver);
  plugin_glue::RegisterClass(cfObjectClass);
  plugin_glue::RegisterClass(cfStringClass);
  plugin_glue::RegisterClass(cfMutableStringClass);
  plugin_glue::RegisterClass(cfDictionaryClass);
  plugin_glue::RegisterMethod(newCFStringMethod);
}
