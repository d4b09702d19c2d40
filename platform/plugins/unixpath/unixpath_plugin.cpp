// libZQVUnixpath: folderitem.UnixpathZQV, a folder item's POSIX path as text.
#include <cstdint>
#include <iterator>

#include "plugin_glue/host_connection.h"
#include "plugin_glue/host_objects.h"
#include "plugin_glue/host_strings.h"
#include "plugin_glue/records.h"
#include "qx/host_entries.h"
#include "qx/plugin_abi.h"
#include "utf8_repair.h"

namespace {

plugin_glue::HostEntry<qx_entry::FolderItemGetNativePath> gFolderItemGetNativePath{"VELTFolderItemGetNativePath"};

// The path's bytes come as the file system spells them; the result is valid
// UTF-8, each ill-formed sequence shown as U+FFFD, so that no name can break
// the text that shows it.
VELTstringStruct* UnixpathZQV(VELTobjectStruct* folderItem) {
  return plugin_glue::GuardHostCall<VELTstringStruct*>(nullptr, [&]() -> VELTstringStruct* {
    if (folderItem == nullptr) return nullptr;
    auto nativePath = gFolderItemGetNativePath.get();
    if (nativePath == nullptr) return nullptr;
    plugin_glue::OwnedHostString raw{nativePath(folderItem)};
    if (!raw) return nullptr;
    auto bytes = plugin_glue::HostStringBytes(raw.get(), kVELTEncodingNone);
    if (!bytes) return nullptr;
    return plugin_glue::NewUTF8HostString(zqv_unixpath::RepairUTF8(*bytes)).release();
  });
}

VELTmethodDefinition folderItemMethods[] = {
    plugin_glue::MethodRecord(plugin_glue::FunctionWord(&UnixpathZQV), "UnixpathZQV as string"),
};

// Adds the method to the host's own class "folderitem".
VELTclassDefinition folderItemExtension = plugin_glue::ClassRecord({
    .name = "folderitem",
    .methods = folderItemMethods,
});

}  // namespace

extern "C" __attribute__((visibility("default"))) void VELTPluginMain(VELTResolver resolver) {
  plugin_glue::ConnectToHost(resolver);
  plugin_glue::RegisterClassExtension(folderItemExtension);
}
