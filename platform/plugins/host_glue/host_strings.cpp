/*
 * Moves text between host strings and C++ bytes. Reading copies the host's data for a requested
 * encoding into a std::string and, once the data has been taken, hands it back on every path.
 * Building makes a host string from bytes and then tags it with an encoding. Each function gives
 * up with an empty result when an entry it needs is missing.
 */
#include "plugin_glue/host_strings.h"

#include <limits>

#include "plugin_glue/host_connection.h"

namespace plugin_glue {
namespace {

HostEntry<qx_entry::UnlockString> gUnlockString{"VELTUnlockString"};
HostEntry<qx_entry::GetStringData> gGetStringData{"PluginGetStringData"};
HostEntry<qx_entry::DisposeStringData> gDisposeStringData{"PluginDisposeStringData"};
HostEntry<qx_entry::BuildString> gBuildString{"VELTBuildString"};
HostEntry<qx_entry::SetStringEncoding> gSetStringEncoding{"VELTSetStringEncoding"};

}  // namespace

void ReleaseHostString(VELTstringStruct* string) {
  if (string == nullptr) return;
  if (auto unlock = gUnlockString.get()) unlock(string);
}

std::optional<std::string> HostStringBytes(VELTstringStruct* string, std::uint32_t encoding) {
  if (string == nullptr) return std::nullopt;
  auto getData = gGetStringData.get();
  auto dispose = gDisposeStringData.get();
  // Without a way to give the bytes back, taking them would leak them.
  if (getData == nullptr || dispose == nullptr) return std::nullopt;

  VELTstringData data{};
  if (!getData(string, encoding, &data)) return std::nullopt;
  std::optional<std::string> bytes;
  try {
    // A non-positive length or null data gives an empty string instead of a copy; for example,
    // length 0 yields "".
    if (data.length <= 0 || data.data == nullptr)
      bytes.emplace();
    else
      bytes.emplace(static_cast<const char*>(data.data), static_cast<std::size_t>(data.length));
  } catch (...) {
    // If the copy throws, such as with bad_alloc, the host's data is still disposed before the
    // exception travels on.
    dispose(&data);
    throw;
  }
  dispose(&data);
  return bytes;
}

OwnedHostString NewHostString(std::string_view bytes, std::uint32_t encoding) {
  // The host takes an int32 length, so more than 2147483647 bytes answers null instead of being
  // cut short by the cast.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
  auto build = gBuildString.get();
  auto setEncoding = gSetStringEncoding.get();
  if (build == nullptr) return nullptr;
  OwnedHostString string{build(bytes.data(), static_cast<std::int32_t>(bytes.size()))};
  // Without the encoding entry, the built string is still returned, just untagged.
  if (string && setEncoding != nullptr) setEncoding(string.get(), encoding);
  return string;
}

}  // namespace plugin_glue
