// Arbitrary bytes as a property list, applied to a window and to a control of
// each class: a list is either applied or rejected with RuntimeException,
// never read past its end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QApplication>

#include "gui/control.h"
#include "gui/framework_run.h"
#include "gui/property_list.h"
#include "gui/window.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace {

struct Targets {
  qx::Ref<qx::Window> window;
  qx::Ref<qx::RectControl> controls[4];
};

Targets& targets() {
  static Targets* t = [] {
    static int argc = 1;
    static char name[] = "set_properties_fuzzer";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);  // lives for the whole run
    qx::RuntimeInit(argc, argv, "/nonexistent-plugin-folder");
    auto* made = new Targets;
    made->window = qx::make<qx::Window>();
    const char* classes[] = {"TextArea", "Canvas", "Label", "PopupArrow"};
    for (int i = 0; i < 4; ++i) {
      made->controls[i] = made->window->__New(classes[i]);
      made->controls[i]->Constructor();
      made->window->_AddControl(classes[i], made->controls[i]);
    }
    return made;
  }();
  return *t;
}

void apply(qx::Object& object, const qx::String& list) {
  try {
    qx::_SetProperties(object, list);
  } catch (const qx::Raised&) {
    // A rejected list is a correct answer.
  }
}

}  // namespace

// fontconfig keeps some of what it loads unreachable on purpose; that is not
// ours to find.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  targets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Targets& t = targets();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Each call copies the input into a string of exactly its size, so that a
  // read past the end is caught.
  qx::String list = qx::String::fromBytes(bytes, qx::Encodings::UTF8);
  // Showing a window of a fuzzed size would only measure memory; the window
  // stays hidden and every other property is fair game.
  bool showsWindow = bytes.find("Visible") != std::string_view::npos ||
                     bytes.find("FullScreen") != std::string_view::npos;
  if (!showsWindow) apply(*t.window, list);
  for (auto& control : t.controls) apply(*control, list);
  return 0;
}
