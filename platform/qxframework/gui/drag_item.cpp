#include "gui/drag_item.h"

#include <QByteArray>
#include <QMimeData>
#include <QUrl>

#include "gui/file_type.h"
#include "gui/property_support.h"

namespace qx {

const ClassInfo& DragItem::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("DragItem");
    PropertyInfo available;
    available.name = "FolderItemAvailable";
    available.type = PropertyType::Boolean;
    available.get = [](Object& o) -> PropertyValue {
      return propertyOwner<DragItem>(o, "FolderItemAvailable").FolderItemAvailable();
    };
    c->addProperty(std::move(available));
    PropertyInfo item;
    item.name = "FolderItem";
    item.type = PropertyType::Object;
    item.get = [](Object& o) -> PropertyValue {
      return Ref<Object>(propertyOwner<DragItem>(o, "FolderItem").FolderItem());
    };
    c->addProperty(std::move(item));
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

DragItem::DragItem(Ref<qx::FolderItem> item) : Object(staticClass()), item_(std::move(item)) {}

std::vector<std::string> localPathsOfDrop(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isValid() || !url.isLocalFile()) continue;
    QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) continue;
    // The path still percent-encoded, then decoded to bytes: a name that is not
    // valid UTF-8 keeps its bytes instead of turning into U+FFFD. Only an
    // absolute path can name a file (a relative one would be read against
    // whatever folder the program runs in), and no file name holds NUL. A
    // query or fragment would leave a path that names another file than the
    // URI: a '?' or '#' in a name comes percent-encoded.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    if (!encoded.startsWith('/') || url.hasQuery() || url.hasFragment()) continue;
    QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    if (bytes.contains('\0')) continue;
    paths.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return paths;
}

Ref<DragItem> dragItemFromDrop(const QMimeData* data, const std::vector<std::string>& acceptedTypes) {
  for (const std::string& path : localPathsOfDrop(data)) {
    if (fileTypesAccept(acceptedTypes, path)) return make<DragItem>(make<FolderItem>(path));
  }
  return make<DragItem>();
}

}  // namespace qx
