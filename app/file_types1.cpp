#include "app/file_types1.h"

namespace FileTypes1 {

using namespace qx;

Ref<FileType> pUnknownDocument;

void _Initialize() {
  pUnknownDocument = make<FileType>();
  pUnknownDocument->setName("Unknown document");
  pUnknownDocument->setExtensions("");
  pUnknownDocument->setMacType("");
  pUnknownDocument->setMacCreator("");
  // Converting the type to a string declares it; the name it answers is not needed.
  (void)pUnknownDocument->Operator_Convert();
}

String All() { return String("Unknown document;"); }

}  // namespace FileTypes1
