// Host entries for strings: records made from bytes, tagged, converted,
// handed out as bytes or as CoreFoundation strings.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/host_entry_functions.h"
#include "host/pending_exception.h"
#include "macos/cf_string.h"
#include "runtime/string.h"
#include "runtime/string_record.h"

namespace qx::host::entries {
namespace {

constexpr std::string_view kLenBDeclaration = "LenB( s as string ) as integer";

}  // namespace

VELTstringStruct* BuildString(const char* bytes, std::int32_t length) {
  return guardEntry<VELTstringStruct*>(nullptr, [&]() -> VELTstringStruct* {
    if (length < 0 || (!bytes && length > 0)) return nullptr;
    // Untagged until the plug-in says what the bytes are.
    return newStringRecord({bytes ? bytes : "", static_cast<std::size_t>(length)}, Encodings::None);
  });
}

void SetStringEncoding(VELTstringStruct* string, std::uint32_t encoding) {
  retagStringRecord(string, encoding);
}

VELTstringStruct* ConvertString(VELTstringStruct* string, std::uint32_t encoding) {
  return guardEntry<VELTstringStruct*>(nullptr, [&]() -> VELTstringStruct* {
    if (!string || !isKnownEncoding(encoding)) return nullptr;
    // Always a record of its own: the plug-in may retag it, and the source
    // must stay as it is.
    const String converted = ConvertEncoding(String::retain(string), encoding);
    return newStringRecord(converted.bytes(), encoding);
  });
}

std::uint32_t GetStringEncoding(VELTstringStruct* string) {
  return string ? string->encoding : Encodings::None;
}

const void* GetStringCFString(VELTstringStruct* string, std::uint8_t /*options*/) {
  return guardEntry<const void*>(nullptr, [&]() -> const void* {
    if (!string) return nullptr;
    String text = String::retain(string);
    // Untagged bytes are read as MacRoman, as plug-ins read them.
    if (text.encoding() == Encodings::None) text = String::fromBytes(text.bytes(), Encodings::MacRoman);
    const std::u16string units = text.utf16();
    return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(units.data()),
                                        static_cast<CFIndex>(units.size()));
  });
}

void LockString(VELTstringStruct* string) { retainStringRecord(string); }

void UnlockString(VELTstringStruct* string) { releaseStringRecord(string); }

bool GetStringData(VELTstringStruct* string, std::uint32_t encoding, VELTstringData* out) {
  if (!out) return false;
  *out = {nullptr, 0, encoding};
  return guardEntry(false, [&] {
    // Nil reads as "", as everywhere in the framework.
    String text = String::retain(string);
    if (encoding != Encodings::None && text.encoding() != encoding) {
      if (!isKnownEncoding(encoding)) return false;
      text = ConvertEncoding(text, encoding);
    }
    const std::string_view bytes = text.bytes();
    // Four zero bytes end 8-, 16- and 32-bit text alike.
    auto* buffer = static_cast<char*>(std::malloc(bytes.size() + 4));
    if (!buffer) return false;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    std::memset(buffer + bytes.size(), 0, 4);
    *out = {buffer, static_cast<std::int32_t>(bytes.size()), encoding};
    return true;
  });
}

void DisposeStringData(VELTstringData* data) {
  if (!data) return;
  std::free(const_cast<void*>(data->data));
  data->data = nullptr;
  data->length = 0;
}

const char* StringGetCString(VELTstringStruct* string) {
  if (!string || !string->buffer) return "";
  return string->buffer + 1;  // after the length byte
}

std::int32_t LenB(VELTstringStruct* string) { return string ? string->length : 0; }

void* LoadGlobalMethod(const char* /*module*/, const char* declaration) {
  if (declaration && declaration == kLenBDeclaration) {
    return reinterpret_cast<void*>(static_cast<qx_entry::LenB>(&LenB));
  }
  return nullptr;
}

}  // namespace qx::host::entries
