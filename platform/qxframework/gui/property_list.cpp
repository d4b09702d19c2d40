/*
 * Parses a serialized property list against a class and applies it. ListReader walks the bytes
 * with one cursor, resolving each name through the class and decoding the value by the property's
 * declared type. readPropertyList collects every entry before _SetProperties calls any setter.
 */
#include "gui/property_list.h"

#include <cstdint>
#include <string>

#include "runtime/exception.h"

namespace qx {

namespace {

class ListReader {
 public:
  ListReader(const ClassInfo& cls, std::string_view bytes) : cls_(cls), bytes_(bytes) {}

  // A list ends cleanly only when a value ends on its last byte; any leftover byte begins another
  // entry.
  bool atEnd() const { return pos_ == bytes_.size(); }

  PropertyListEntry next() {
    std::size_t space = bytes_.find(' ', pos_);
    if (space == std::string_view::npos) fail("a property name runs to the end of the list");
    std::string_view name = bytes_.substr(pos_, space - pos_);
    if (name.empty()) fail("an entry has no property name");
    pos_ = space + 1;

    const PropertyInfo* property = cls_.findProperty(name);
    if (!property) {
      raiseRuntime(String("The class " + cls_.name() + " has no property " + std::string(name)));
    }
    // Checked while reading, so a read-only property aborts the whole list before anything is set.
    if (!property->set) raiseRuntime(String("The property " + property->name + " is read-only"));
    return {property, readValue(*property)};
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    raiseRuntime(String("Malformed property list: " + why));
  }

  std::string_view take(std::size_t count, const PropertyInfo& property) {
    // pos_ never passes the size, so the subtraction cannot wrap; a short value raises instead of
    // reading past the end.
    if (bytes_.size() - pos_ < count) fail("the value of " + property.name + " is cut short");
    std::string_view piece = bytes_.substr(pos_, count);
    pos_ += count;
    return piece;
  }

  std::uint32_t bigEndian32(const PropertyInfo& property) {
    std::string_view b = take(4, property);
    // Bytes 00 00 01 2C give 300.
    return (std::uint32_t{static_cast<unsigned char>(b[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(b[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(b[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(b[3])};
  }

  PropertyValue readValue(const PropertyInfo& property) {
    switch (property.type) {
      case PropertyType::Int32:
        // Bytes FF FF FF FF read as -1.
        return static_cast<std::int32_t>(bigEndian32(property));
      case PropertyType::Boolean: {
        auto byte = static_cast<unsigned char>(take(1, property)[0]);
        if (byte > 1) fail("the Boolean " + property.name + " is neither 0 nor 1");
        return byte == 1;
      }
      case PropertyType::Color: {
        std::string_view b = take(3, property);
        // Red comes first: FF 80 00 gives 0xFF8000.
        return Color{(std::uint32_t{static_cast<unsigned char>(b[0])} << 16) |
                     (std::uint32_t{static_cast<unsigned char>(b[1])} << 8) |
                     std::uint32_t{static_cast<unsigned char>(b[2])}};
      }
      case PropertyType::String: {
        // The count is in bytes, so a two-byte UTF-8 character counts 2.
        std::uint32_t count = bigEndian32(property);
        return String::fromBytes(take(count, property), Encodings::UTF8);
      }
      case PropertyType::Single:
      case PropertyType::Double:
      case PropertyType::Object:
        break;
    }
    // Single, Double and Object reach here, and so would a type value outside the enum.
    raiseRuntime(String("The property " + property.name + " cannot be set from a property list"));
  }

  const ClassInfo& cls_;
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<PropertyListEntry> readPropertyList(const ClassInfo& cls, std::string_view bytes) {
  std::vector<PropertyListEntry> entries;
  ListReader reader(cls, bytes);
  while (!reader.atEnd()) entries.push_back(reader.next());
  return entries;
}

void _SetProperties(Object& object, const String& list) {
  for (const PropertyListEntry& entry : readPropertyList(object.classInfo(), list.bytes())) {
    // Setters run in list order; one that raises leaves the earlier ones applied.
    entry.property->set(object, entry.value);
  }
}

void _SetProperties(const Ref<Object>& object, const String& list) { _SetProperties(*object, list); }

}  // namespace qx
