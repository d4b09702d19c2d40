// `FileType` and the framework's register of declared file types. A type is
// declared when it is converted to a string, once, in the form it then has;
// changing any of its properties, or its going, withdraws it.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/class_info.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace qx {

class FileType : public Object {
 public:
  FileType();
  ~FileType() override;
  static const ClassInfo& staticClass();

  String Name() const { return name_; }
  void setName(String v);
  String Extensions() const { return extensions_; }
  void setExtensions(String v);
  String MacType() const { return macType_; }
  void setMacType(String v);
  String MacCreator() const { return macCreator_; }
  void setMacCreator(String v);

  // Declares the type (once) and answers its Name.
  String Operator_Convert();
  explicit operator String() { return Operator_Convert(); }

 private:
  void withdraw();
  String name_, extensions_, macType_, macCreator_;
};

struct DeclaredFileType {
  String name, macCreator, macType, extensions;
  const FileType* declaredBy;
};

// The declared types, in the order they were declared.
std::vector<DeclaredFileType> declaredFileTypes();

// Whether a dropped local item matches one of the named types: a type without
// extensions takes every file and folder; otherwise the file's extension must
// be one of the type's (";"-separated, case-insensitive). Names that are not
// declared match nothing.
bool fileTypesAccept(const std::vector<std::string>& typeNames, std::string_view pathBytes);

}  // namespace qx
