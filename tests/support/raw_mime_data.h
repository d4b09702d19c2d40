// Mime data that answers the formats it was given with their bytes as they
// stand, as the data of a drop from another program does. QMimeData::setData
// reads a uri-list into URLs at once, and tolerantly: a malformed entry would
// arrive already mended, its own bytes lost. Other formats (setText, setUrls)
// work as in QMimeData.
#pragma once

#include <QMimeData>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

namespace quelba::test {

class RawMimeData : public QMimeData {
 public:
  void setRawData(const QString& type, QByteArray bytes) { raw_.emplace_back(type, std::move(bytes)); }

  QStringList formats() const override {
    QStringList all = QMimeData::formats();
    for (const auto& [type, bytes] : raw_) {
      if (!all.contains(type)) all.append(type);
    }
    return all;
  }
  bool hasFormat(const QString& type) const override { return find(type) || QMimeData::hasFormat(type); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType wanted) const override {
    if (const QByteArray* bytes = find(type)) return *bytes;  // QMimeData converts to what is wanted
    return QMimeData::retrieveData(type, wanted);
  }

 private:
  const QByteArray* find(const QString& type) const {
    for (const auto& [name, bytes] : raw_) {
      if (name == type) return &bytes;
    }
    return nullptr;
  }
  std::vector<std::pair<QString, QByteArray>> raw_;
};

}  // namespace quelba::test
