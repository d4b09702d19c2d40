// Arbitrary bytes and encodings through the plug-in's string layer, served by
// the real host's string entries: building host strings, reading their bytes
// back in another encoding, and the round trip through CoreFoundation.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/host_resolver.h"
#include "host_entries.h"
#include "string_conversion.h"

namespace {

constexpr std::uint32_t kEncodings[] = {
    kVELTEncodingMacRoman, kVELTEncodingUTF16, kVELTEncodingWindowsLatin1, kVELTEncodingASCII,
    kVELTEncodingUTF8,     kVELTEncodingUTF32, kVELTEncodingNone,
};

// The first byte picks an encoding from the table, or (high bit set) takes
// the next four bytes as any encoding number at all.
std::uint32_t takeEncoding(const std::uint8_t*& data, std::size_t& size) {
  if (size == 0) return kVELTEncodingUTF8;
  const std::uint8_t selector = *data++;
  --size;
  if ((selector & 0x80) != 0 && size >= 4) {
    std::uint32_t encoding;
    std::memcpy(&encoding, data, 4);
    data += 4;
    size -= 4;
    return encoding;
  }
  return kEncodings[selector % std::size(kEncodings)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zqv::gResolver = qx::host::kHostResolver;
  zqv::qxversion_qxversion = qx::host::kQXVersion;

  const std::uint32_t built = takeEncoding(data, size);
  const std::uint32_t wanted = takeEncoding(data, size);
  zqv::HostString string(zqv::VELTBuildUnicodeString(data, static_cast<std::int64_t>(size), built));
  if (!string) return 0;

  VELTstringData bytes{};
  if (zqv::VELTGetStringData(string.get(), wanted, &bytes)) {
    // The bytes must be readable as far as the record says.
    std::uint8_t sum = 0;
    for (std::int32_t i = 0; i < bytes.length; ++i) sum ^= static_cast<const std::uint8_t*>(bytes.data)[i];
    volatile std::uint8_t sink = sum;
    (void)sink;
    zqv::VELTDisposeStringData(&bytes);
  }

  if (CFStringRef cf = zqv::QXString2CFString(string.get())) {
    zqv::HostString back(zqv::CFString2QXString(cf));
    CFRelease(cf);
  }
  return 0;
}
