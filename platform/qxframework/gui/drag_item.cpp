#include "gui/drag_item.h"

#include <optional>

#include <QByteArray>
#include <QByteArrayList>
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

namespace {

// The entries of a uri-list with their own bytes, split as QMimeData splits
// them: a trailing NUL dropped, one entry a line, each trimmed, none empty.
std::vector<QByteArray> uriListEntries(const QMimeData& data) {
  QByteArray list = data.data(QStringLiteral("text/uri-list"));
  if (list.endsWith('\0')) list.chop(1);
  std::vector<QByteArray> entries;
  for (const QByteArray& line : list.split('\n')) {
    QByteArray entry = line.trimmed();
    if (!entry.isEmpty()) entries.push_back(std::move(entry));
  }
  return entries;
}

// Whether the URI is well-formed as far as the path's bytes depend on it:
// every '%' starts an escape of two hexadecimal digits, and no byte is beyond
// ASCII. A tolerant reading takes a stray '%' for itself and, with it, every
// other escape of the entry too, and reads a raw byte beyond ASCII as text
// (U+FFFD where it is no UTF-8): the URI would name another file than it
// spells.
bool wellFormed(const QByteArray& uri) {
  const auto hex = [](char c) { return QByteArrayView("0123456789ABCDEFabcdef").contains(c); };
  for (qsizetype i = 0; i < uri.size(); ++i) {
    if (static_cast<unsigned char>(uri[i]) >= 0x80) return false;
    if (uri[i] != '%') continue;
    if (i + 2 >= uri.size() || !hex(uri[i + 1]) || !hex(uri[i + 2])) return false;
    i += 2;
  }
  return true;
}

// The bytes of a percent-encoded absolute path, each name decoded on its own;
// nothing when a name holds what no file name can: NUL, or a slash (which
// would split it into other names, "..%2F.." among them).
std::optional<QByteArray> decodedPath(const QByteArray& encoded) {
  QByteArrayList names;
  for (const QByteArray& name : encoded.split('/')) {
    names.append(QByteArray::fromPercentEncoding(name));
    if (names.back().contains('/') || names.back().contains('\0')) return std::nullopt;
  }
  return names.join('/');
}

}  // namespace

std::vector<std::string> localPathsOfDrop(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QByteArray& entry : uriListEntries(*data)) {
    if (!wellFormed(entry)) continue;
    const QUrl url = QUrl::fromEncoded(entry);
    if (!url.isValid() || !url.isLocalFile()) continue;
    QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) continue;
    // The path still percent-encoded, then decoded to bytes: a name that is not
    // valid UTF-8 keeps its bytes instead of turning into U+FFFD. Only an
    // absolute path can name a file (a relative one would be read against
    // whatever folder the program runs in). A query or fragment would leave a
    // path that names another file than the URI: a '?' or '#' in a name comes
    // percent-encoded.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    if (!encoded.startsWith('/') || url.hasQuery() || url.hasFragment()) continue;
    const std::optional<QByteArray> bytes = decodedPath(encoded);
    if (!bytes) continue;
    paths.emplace_back(bytes->constData(), static_cast<std::size_t>(bytes->size()));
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
