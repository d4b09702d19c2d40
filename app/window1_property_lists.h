// The serialized property lists that give Window1 and its four controls their
// initial settings (read by the framework's `_SetProperties`).
#pragma once

#include <string>

namespace app::window1_lists {

// Each list is a UTF-8 byte string: entries back to back, each the property's
// name, one space and the value in the width its declared type gives.
const std::string& windowList();
const std::string& textArea1List();
const std::string& canvas1List();
const std::string& label1List();
const std::string& popupArrow1List();

}  // namespace app::window1_lists
