// `DragItem`: what a drop delivers. It has a folder item when the drop carried
// a local file or folder of the accepted types; only the first one counts.
#pragma once

#include <string>
#include <vector>

#include "runtime/class_info.h"
#include "runtime/folder_item.h"
#include "runtime/object.h"

class QMimeData;

namespace qx {

class DragItem : public Object {
 public:
  explicit DragItem(Ref<qx::FolderItem> item = nullptr);
  static const ClassInfo& staticClass();

  bool FolderItemAvailable() const { return static_cast<bool>(item_); }
  // The dropped file or folder; nil when there is none.
  Ref<qx::FolderItem> FolderItem() const { return item_; }

 private:
  Ref<qx::FolderItem> item_;
};

// The local paths of a drop, as the bytes the file system uses (a file name
// need not be valid UTF-8), in the order of the drop. A URI that is not
// well-formed (a '%' that starts no escape, a raw byte beyond ASCII), that is
// no absolute local path (or carries a query or fragment), or one of whose
// names holds NUL or an escaped slash, names no file and is left out.
std::vector<std::string> localPathsOfDrop(const QMimeData* data);

// The drag item for a drop onto a window accepting `acceptedTypes`.
Ref<DragItem> dragItemFromDrop(const QMimeData* data, const std::vector<std::string>& acceptedTypes);

}  // namespace qx
