// The start-up: class descriptions in their order, the entry table, the file
// type, the application object with its menus, the main window last.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_object.h"
#include "app/file_types1.h"
#include "app/localized.h"
#include "app/main_menu_bar.h"
#include "app/plugin_entries.h"
#include "checker_fixture.h"
#include "gui/file_type.h"
#include "gui/framework_run.h"

namespace {

using namespace qx;

// Checks only that each name comes before the next one, so other registered classes may fall
// between them. A name that is not found takes the position one past the end, after the failure
// reported inside position.
TEST(Startup, ClassDescriptionsComeInTheirFixedOrder) {
  quelba::test::startChecker();
  const auto& order = ClassRegistry::instance().inOrder();
  auto position = [&](const char* name) {
    const ClassInfo* cls = ClassRegistry::instance().find(name);
    EXPECT_NE(cls, nullptr) << name;
    return std::find(order.begin(), order.end(), cls) - order.begin();
  };
  const char* expected[] = {"Window", "PopupArrow", "FileType", "CFObjectZQV", "CFStringZQV",
                            "CFMutableStringZQV", "CFDictionaryZQV", "RegExZQV", "MainMenuBar.MainMenuBar",
                            "App", "Window1.Window1"};
  for (std::size_t i = 1; i < std::size(expected); ++i) {
    EXPECT_LT(position(expected[i - 1]), position(expected[i])) << expected[i - 1] << " before " << expected[i];
  }
  // App's description carries two members: the first has the signature shown, and the second's
  // first attribute is Public.
  const ClassInfo& app = app::App::staticClass();
  ASSERT_EQ(app.members.size(), 2u);
  EXPECT_EQ(app.members[0].signature, "%b%");
  EXPECT_EQ(app.members[1].attributes.front().value, "Public");
}

TEST(Startup, EveryEntryIsBoundAndTheStepsLeftTheirState) {
  quelba::test::startChecker();
  // Slot 0 is not checked. Every later slot must be bound, and a failure names that slot's
  // signature.
  for (int slot = 1; slot < app::entries::kSlotCount; ++slot) {
    EXPECT_NE(app::entries::slotAddress(static_cast<app::entries::Slot>(slot)), nullptr)
        << app::entries::kSignatures[slot];
  }
  // One declared type, in its final form.
  const auto types = declaredFileTypes();
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].name, String("Unknown document"));
  // The summed byte lengths are zero only when the extensions, the Mac type and the Mac creator
  // are all empty.
  EXPECT_EQ(LenB(types[0].extensions) + LenB(types[0].macType) + LenB(types[0].macCreator), 0);
  // With one type, All gives its name followed by a semicolon.
  EXPECT_EQ(FileTypes1::All(), String("Unknown document;"));
  // The application object with its menu bar.
  auto application = app::globals::App();
  ASSERT_TRUE(application);
  // The application's menu bar must be the same object that the global accessor gives.
  EXPECT_EQ(application->MenuBar().get(), app::globals::MainMenuBar().get());
}

TEST(Startup, MenusReadFileCloseQuitAndAnEmptyHelp) {
  quelba::test::startChecker();
  auto bar = app::globals::MainMenuBar();
  // There are two top-level menus, looked up by name as FileMenu and HelpMenu.
  ASSERT_EQ(bar->Count(), 2);
  auto file = bar->Child("FileMenu");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Text(), Localized::kFile());
  ASSERT_EQ(file->Count(), 2);
  EXPECT_EQ(file->Item(0)->Name(), String("FileClose"));
  EXPECT_EQ(file->Item(0)->KeyboardShortcut(), String("Cmd+W"));
  EXPECT_EQ(file->Item(1)->Name(), String("FileQuit"));
  EXPECT_EQ(file->Item(1)->Text(), String("Quit"));
  // The Quit item must be a QuitMenuItem, not only carry its caption.
  EXPECT_TRUE(dynamic_cast<QuitMenuItem*>(file->Item(1).get()));
  EXPECT_EQ(bar->Child("HelpMenu")->Count(), 0);
  EXPECT_EQ(bar.get(), app::globals::MainMenuBar().get());  // one instance
}

TEST(Startup, CaptionsFollowTheLanguage) {
  struct Case {
    const char* lang;
    const char* file;
    const char* close;
    const char* help;
  } cases[] = {
      {"C", "File", "Close", "Help"},
      {"en_US.UTF-8", "File", "Close", "Help"},
      {"fr_FR.UTF-8", "File", "Close", "Help"},
      {"ja_JP.UTF-8", "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB", "\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B",
       "\xE3\x83\x98\xE3\x83\xAB\xE3\x83\x97"},
  };
  quelba::test::startChecker();
  // The checker starts once. Each case then sets LANG and clears LANGUAGE, LC_ALL and LC_MESSAGES,
  // which would otherwise override LANG, so the captions must follow LANG as it stands at each
  // lookup. The French case expects the English captions.
  for (const auto& c : cases) {
    ::setenv("LANG", c.lang, 1);
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    EXPECT_EQ(Localized::kFile().utf8(), c.file) << c.lang;
    EXPECT_EQ(Localized::kFileClose().utf8(), c.close) << c.lang;
    EXPECT_EQ(Localized::kHelp().utf8(), c.help) << c.lang;
  }
}

}  // namespace
