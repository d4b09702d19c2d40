// Host strings as the outside plug-ins see them: read their bytes in an
// encoding, make new ones, release them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qx/plugin_abi.h"

namespace plugin_glue {

// Drops one reference of a host string through "VELTUnlockString".
void ReleaseHostString(VELTstringStruct* string);

struct HostStringReleaser {
  void operator()(VELTstringStruct* string) const { ReleaseHostString(string); }
};
// A host string reference that this plug-in owns.
using OwnedHostString = std::unique_ptr<VELTstringStruct, HostStringReleaser>;

// The string's bytes in `encoding` (kVELTEncodingNone: the bytes as stored).
// Empty optional when the string is nil or the host cannot give the bytes.
std::optional<std::string> HostStringBytes(VELTstringStruct* string, std::uint32_t encoding);

// A new host string holding a copy of the bytes, tagged with `encoding`; nil
// when the host cannot make one. Embedded zero bytes are kept.
OwnedHostString NewHostString(std::string_view bytes, std::uint32_t encoding);

inline OwnedHostString NewUTF8HostString(std::string_view bytes) {
  return NewHostString(bytes, kVELTEncodingUTF8);
}

}  // namespace plugin_glue
