// File types, the message box, localized strings, the unhandled-exception report.
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "gui/file_type.h"
#include "gui/framework_run.h"
#include "gui/message_box_dialog.h"
#include "gui/system_object.h"
#include "gui_test_support.h"
#include "macos/testing.h"
#include "runtime/message_box.h"

namespace qx::test {
namespace {

using GuiServicesTest = GuiTest;

// Converting to String is what declares the type: the count stays at `before` until the first
// conversion, rises by exactly one, and does not rise again on a second conversion.
TEST_F(GuiServicesTest, AFileTypeIsDeclaredOnceInItsFinalFormAndWithdrawnWhenItGoes) {
  // Taken first, so file types declared by other tests do not change what this test expects.
  auto before = declaredFileTypes().size();
  {
    auto type = make<FileType>();
    type->setName("Unknown document");
    type->setExtensions("");
    type->setMacType("");
    type->setMacCreator("");
    EXPECT_EQ(declaredFileTypes().size(), before) << "not declared before the conversion";
    // Operator_Convert and the static_cast are two conversions of the same object, so the second
    // must find the type already declared.
    EXPECT_EQ(type->Operator_Convert(), String("Unknown document"));
    EXPECT_EQ(static_cast<String>(*type), String("Unknown document"));
    auto declared = declaredFileTypes();
    ASSERT_EQ(declared.size(), before + 1) << "a second conversion declares nothing more";
    EXPECT_EQ(declared.back().name, String("Unknown document"));
    EXPECT_EQ(LenB(declared.back().extensions), 0);
    EXPECT_EQ(LenB(declared.back().macType), 0);
    EXPECT_EQ(LenB(declared.back().macCreator), 0);

    type->setMacCreator("QCHK");  // a change withdraws the declared form
    // After the change the count falls back to `before`: the old form is withdrawn, and the new
    // one waits for the next conversion.
    EXPECT_EQ(declaredFileTypes().size(), before);
    (void)type->Operator_Convert();
    // The new declaration is the last entry and carries the new creator code.
    EXPECT_EQ(declaredFileTypes().back().macCreator, String("QCHK"));
  }
  // Leaving the block releases the type, and its declaration goes with it.
  EXPECT_EQ(declaredFileTypes().size(), before);
}

// MsgBox blocks in the dialog's modal loop, so the zero-delay timer fires inside that loop, reads
// the active modal widget and accepts it; without the accept, MsgBox would never return.
TEST_F(GuiServicesTest, MsgBoxShowsARealModalDialog) {
  installMessageBoxDialog();
  QString shown;
  bool wasModal = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->text();
    wasModal = box->isModal();
    box->accept();
  });
  MsgBox("Pattern does not compile: (");
  EXPECT_EQ(shown, QString("Pattern does not compile: ("));
  EXPECT_TRUE(wasModal);
}

TEST_F(GuiServicesTest, UnhandledExceptionShowsADialogAndOneLineOnStandardError) {
  std::vector<std::string> shown;
  // The recording presenter is swapped in, and the one returned here is put back afterwards so
  // other tests keep theirs.
  MessageBoxPresenter previous = setMessageBoxPresenter([&](const String& m) { shown.push_back(m.utf8()); });
  auto e = make<NilObjectException>();
  e->Message = "two\nlines";
  testing::internal::CaptureStderr();
  _UnhandledException(e);
  std::string err = testing::internal::GetCapturedStderr();
  // Restored before any ASSERT, because a failing ASSERT returns from the test and would leave the
  // recorder installed.
  setMessageBoxPresenter(previous);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("NilObjectException"), std::string::npos);
  // Exactly one newline: the message's own newline must be replaced, so "two\nlines" shows as "two
  // lines".
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("NilObjectException: two lines"), std::string::npos) << err;
}

// Points the main bundle at a temporary directory that holds a ja.lproj strings table, and clears
// the locale variables so each case sees only what it sets; TearDown restores both.
class GuiLocalizedStringTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // An application bundle of the test's own, with a Japanese table.
    ASSERT_TRUE(bundle_.isValid());
    ASSERT_TRUE(QDir(bundle_.path()).mkpath("Resources/ja.lproj"));
    QFile table(bundle_.path() + "/Resources/ja.lproj/Localizable.strings");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // The table has no entry for Localized.kNothing, so that lookup must fall back to its default.
    table.write("\"Localized.kFile\" = \"\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\";\n"
                "\"Localized.kFileClose\" = \"\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B\";\n"
                "\"Localized.kHelp\" = \"\xE3\x83\x98\xE3\x83\xAB\xE3\x83\x97\";\n");
    table.close();
    CFBundleSetMainBundlePathForTesting(QFile::encodeName(bundle_.path()).constData());
    for (const char* name : kVariables) {
      const char* v = std::getenv(name);
      // An unset variable is saved as nullopt so TearDown unsets it again rather than setting it
      // to an empty value.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    CFBundleSetMainBundlePathForTesting(nullptr);
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
    GuiTest::TearDown();
  }
  QTemporaryDir bundle_;
  // The variables a case may set; every one is cleared before each case.
  static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(GuiLocalizedStringTest, KeysAreLookedUpInTheUsersLanguageWithTheDefaultOtherwise) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> env;
    const char* file;
    const char* close;
    const char* help;
  };
  // LC_ALL outranks LANG; a LANGUAGE list goes on past "fr", which has no table, to "ja"; and
  // under a C locale LANGUAGE is not used.
  const Case cases[] = {
      {"Japanese", {{"LANG", "ja_JP.UTF-8"}}, "ファイル", "閉じる", "ヘルプ"},
      {"C", {{"LANG", "C"}}, "File", "Close", "Help"},
      {"nothing set", {}, "File", "Close", "Help"},
      {"English", {{"LANG", "en_US.UTF-8"}}, "File", "Close", "Help"},
      {"LC_ALL wins over LANG", {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}, "File", "Close", "Help"},
      {"LANGUAGE list", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:ja"}}, "ファイル", "閉じる", "ヘルプ"},
      {"LANGUAGE ignored under C", {{"LC_ALL", "C"}, {"LANGUAGE", "ja"}}, "File", "Close", "Help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared each time, so a variable set by one case does not leak into the next.
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : c.env) ::setenv(name, value, 1);
    Ref<System> system = SystemObject();
    EXPECT_EQ(system->_GetLocalizedString("Localized.kFile", "File", ""), String(c.file));
    EXPECT_EQ(system->_GetLocalizedString("Localized.kFileClose", "Close", ""), String(c.close));
    EXPECT_EQ(system->_GetLocalizedString("Localized.kHelp", "Help", ""), String(c.help));
    // A key missing from the table answers its default, even in Japanese.
    EXPECT_EQ(system->_GetLocalizedString("Localized.kNothing", "Default", ""), String("Default"));
  }
}

}  // namespace
}  // namespace qx::test
