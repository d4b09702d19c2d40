/*
 * Keeps the process-wide register of declared file types and matches dropped paths against it. A
 * FileType enters the register, as a snapshot of its four properties, when it is converted to a
 * String. Setting any property, or destroying the object, removes that snapshot; a later
 * conversion records the new values. fileTypesAccept looks types up by name and compares the
 * path's last extension with the type's list.
 */
#include "gui/file_type.h"

#include <algorithm>

#include "gui/property_support.h"

namespace qx {

namespace {

std::vector<DeclaredFileType>& registry() {
  // Never freed, so a FileType destroyed late in shutdown can still withdraw itself from it.
  static auto* r = new std::vector<DeclaredFileType>;
  return *r;
}

// Only A to Z are lowered; bytes beyond ASCII pass unchanged, so path bytes that are not valid
// UTF-8 are compared as they are.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

bool extensionListed(const String& extensions, std::string_view pathBytes) {
  std::size_t slash = pathBytes.rfind('/');
  std::string_view fileName = slash == std::string_view::npos ? pathBytes : pathBytes.substr(slash + 1);
  std::size_t dot = fileName.rfind('.');
  // No dot, or a leading dot only (".profile"), means no extension. "/x/Photo.JPG" gives "jpg".
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension = lowerAscii(fileName.substr(dot + 1));
  std::string list = extensions.utf8();
  std::size_t start = 0;
  // The comparison is <= so that the entry after the last ';' is checked too; "txt;.JPG" yields
  // "txt" and "jpg", and an empty entry from ";;" never matches.
  while (start <= list.size()) {
    std::size_t end = std::min(list.find(';', start), list.size());
    std::string entry = lowerAscii(std::string_view(list).substr(start, end - start));
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (!entry.empty() && entry == extension) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

const ClassInfo& FileType::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("FileType");
    c->factory = [] { return Ref<Object>(make<FileType>()); };
    using F = FileType;
    c->addProperty(accessorProperty("Name", &F::Name, &F::setName));
    c->addProperty(accessorProperty("Extensions", &F::Extensions, &F::setExtensions));
    c->addProperty(accessorProperty("MacType", &F::MacType, &F::setMacType));
    c->addProperty(accessorProperty("MacCreator", &F::MacCreator, &F::setMacCreator));
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

FileType::FileType() : Object(staticClass()) {}
// Withdrawing here keeps the declaredBy pointers in the register from outliving their object.
FileType::~FileType() { withdraw(); }

void FileType::withdraw() {
  auto& r = registry();
  r.erase(std::remove_if(r.begin(), r.end(), [this](const DeclaredFileType& t) { return t.declaredBy == this; }),
          r.end());
}

void FileType::setName(String v) { withdraw(); name_ = std::move(v); }
void FileType::setExtensions(String v) { withdraw(); extensions_ = std::move(v); }
void FileType::setMacType(String v) { withdraw(); macType_ = std::move(v); }
void FileType::setMacCreator(String v) { withdraw(); macCreator_ = std::move(v); }

String FileType::Operator_Convert() {
  auto& r = registry();
  bool declared = std::any_of(r.begin(), r.end(), [this](const DeclaredFileType& t) { return t.declaredBy == this; });
  // The same object is recorded at most once; two FileType objects with the same name are both
  // kept, and either can accept a path.
  if (!declared) r.push_back({name_, macCreator_, macType_, extensions_, this});
  return name_;
}

// Answers a copy, so later declarations or withdrawals do not change a list already returned.
std::vector<DeclaredFileType> declaredFileTypes() { return registry(); }

bool fileTypesAccept(const std::vector<std::string>& typeNames, std::string_view pathBytes) {
  for (const std::string& name : typeNames) {
    for (const DeclaredFileType& type : registry()) {
      if (type.name.utf8() != name) continue;
      // An empty extension list accepts any path, folders included; names are tried in the order
      // given and the first match answers true.
      if (LenB(type.extensions) == 0 || extensionListed(type.extensions, pathBytes)) return true;
    }
  }
  return false;
}

}  // namespace qx
