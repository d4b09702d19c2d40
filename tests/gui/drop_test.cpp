// Drops delivered through Qt's dispatch: what the window's DropObject receives.
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "gui/drag_item.h"
#include "gui/file_type.h"
#include "gui_test_support.h"
#include "raw_mime_data.h"

namespace qx::test {
namespace {

using quelba::test::RawMimeData;

// Each test gets a temporary folder, a file type named "Unknown document" that declares no
// extensions, and a window that takes file drops of that type. root_ holds the folder's path as
// bytes, so raw name bytes can be appended to it.
class GuiDropTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    root_ = QFile::encodeName(dir_.path()).toStdString();
    type_ = make<FileType>();
    type_->setName("Unknown document");
    (void)type_->Operator_Convert();
    window_ = make<RecordingWindow>();
    window_->Constructor();
    // A type with no extensions accepts every item, as the last test shows, so this window takes
    // any dropped file.
    window_->AcceptFileDrop("Unknown document;");
  }
  void TearDown() override {
    window_->Close();
    window_.reset();
    type_.reset();
    // Names that are not UTF-8 are beyond QTemporaryDir: remove by bytes.
    std::filesystem::remove_all(root_);
    GuiTest::TearDown();
  }

  // Creates an empty file with mode 0600. An existing file is opened and left unchanged. A failure
  // is only recorded, and the path is returned all the same.
  std::string makeFile(const std::string& name) {
    std::string path = root_ + "/" + name;
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) ::close(fd);
    return path;
  }

  // A uri-list as a file manager writes it: each path's bytes percent-encoded.
  static QByteArray uriList(const std::vector<std::string>& paths) {
    QByteArray list;
    for (const std::string& p : paths) {
      list += "file://" + QByteArray(p.data(), static_cast<qsizetype>(p.size())).toPercentEncoding("/") + "\r\n";
    }
    return list;
  }

  // Enter, then drop, each sent through QApplication; answers whether the
  // window took the drag.
  bool drop(QMimeData* data) {
    // The drop is sent only when the enter event was accepted; otherwise the answer is false
    // without any drop.
    QPoint at(100, 50);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_->widget(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_->widget(), &dropEvent);
    return dropEvent.isAccepted();
  }

  QTemporaryDir dir_;
  std::string root_;
  Ref<FileType> type_;
  Ref<RecordingWindow> window_;
};

// For each case the window must receive exactly one DragItem, and its FolderItem's native path
// must equal the expected bytes exactly. With several files, only the first one arrives as that
// item.
TEST_F(GuiDropTest, LocalFilesAndFoldersArriveAsTheirPathBytes) {
  std::string file = makeFile("plain.txt");
  std::string second = makeFile("second.txt");
  std::string folder = root_ + "/folder";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  std::string invalid = makeFile("bad\xFF\xFE-name");
  std::string newline = makeFile("line\nbreak\x01");
  std::string gone = makeFile("deleted.txt");
  std::string uriMarks = makeFile("what?#it%20is");
  std::string percent = makeFile("100%25 \xEF\xBC\xA1");

  struct Case {
    const char* what;
    std::vector<std::string> dropped;
    std::string expected;
    std::function<void()> beforeDrop;
    // Left empty, the list is built from `dropped` by uriList.
    QByteArray uriList;  // as written by hand; else as a file manager writes the paths
  };
  const Case cases[] = {
      {"a local file", {file}, file, nullptr, {}},
      {"a folder", {folder}, folder, nullptr, {}},
      {"several files: the first", {second, file}, second, nullptr, {}},
      {"a name that is not UTF-8", {invalid}, invalid, nullptr, {}},
      {"a newline and a control character", {newline}, newline, nullptr, {}},
      {"a file deleted before the drop", {gone}, gone, [&] { ::unlink(gone.c_str()); }, {}},
      {"?, # and % in a name", {uriMarks}, uriMarks, nullptr, {}},
      {"%25 and a mark, written by hand", {}, percent, nullptr,
       "file://" + QByteArray::fromStdString(root_) + "/100%2525%20%EF%BC%A1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawMimeData data;
    data.setRawData("text/uri-list", c.uriList.isEmpty() ? uriList(c.dropped) : c.uriList);
    // This runs after the list is written and before the drop, so the deleted file is still named
    // in the list.
    if (c.beforeDrop) c.beforeDrop();
    window_->drops.clear();
    ASSERT_TRUE(drop(&data));
    ASSERT_EQ(window_->drops.size(), 1u);
    Ref<DragItem> item = window_->drops[0];
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->FolderItemAvailable());
    EXPECT_EQ(item->FolderItem()->nativePath(), c.expected);
  }
}

// The window still takes each of these drags and receives one DragItem, but that item names no
// file.
TEST_F(GuiDropTest, TextLinksAndNothingArriveWithoutAFolderItem) {
  struct Case {
    const char* what;
    std::function<void(RawMimeData&)> fill;
  };
  const Case cases[] = {
      {"text", [](RawMimeData& d) { d.setText("/just/some/text"); }},
      {"a web link", [](RawMimeData& d) { d.setUrls({QUrl("https://example.org/a/b")}); }},
      {"a file on another host", [](RawMimeData& d) { d.setRawData("text/uri-list", "file://elsewhere/etc/hosts\r\n"); }},
      {"a relative file URI", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:relative/name\r\n"); }},
      {"a file URI going up", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:../up\r\n"); }},
      {"a leading slash percent-encoded",
       [](RawMimeData& d) { d.setRawData("text/uri-list", "file:%2Fetc%2Fhosts\r\n"); }},
      {"a path holding NUL", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/a%00b\r\n"); }},
      {"a query after the path", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/a?b\r\n"); }},
      {"a fragment after the path", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/a#b\r\n"); }},
      // A percent sign that starts no escape: the URI is not well-formed and
      // names no file, whatever a tolerant reading would make of it.
      {"%ZZ", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///home/user/a%ZZ%EF%BC%A1\r\n"); }},
      {"%E at the end", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/a%E\r\n"); }},
      {"% alone", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/100%\r\n"); }},
      {"%g1", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/a%g1\n"); }},
      // No name holds a slash: an escaped one inside a name would name
      // another file, or climb out of the folder.
      {"%2F inside a name", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/x/a%2Fb\r\n"); }},
      {"%2f inside a name", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/x/a%2fb\r\n"); }},
      {"..%2F.. climbing out",
       [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/x%2F..%2F..%2Fetc%2Fpasswd\r\n"); }},
      // Bytes that a URI never holds unescaped: a tolerant reading would
      // turn them into the bytes of U+FFFD, another name than the one sent.
      {"a raw byte 0xFF", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/bad\xFF\xFEname\r\n"); }},
      {"raw UTF-8", [](RawMimeData& d) { d.setRawData("text/uri-list", "file:///tmp/\xEF\xBC\xA1\r\n"); }},
      {"nothing", [](RawMimeData&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawMimeData data;
    c.fill(data);
    window_->drops.clear();
    ASSERT_TRUE(drop(&data));
    ASSERT_EQ(window_->drops.size(), 1u);
    EXPECT_FALSE(window_->drops[0]->FolderItemAvailable());
    const Ref<FolderItem> item = window_->drops[0]->FolderItem();
    // The message after << is evaluated only when the expectation fails, which is only when `item`
    // is non-null, so reading its path there is sound.
    EXPECT_FALSE(item) << "named " << item->nativePath();
  }
}

// This window never called AcceptFileDrop. Only the enter event is sent, and it must be refused
// with nothing recorded.
TEST_F(GuiDropTest, AWindowThatAcceptsNoDropsGetsNone) {
  auto closedToDrops = make<RecordingWindow>();
  closedToDrops->Constructor();
  QMimeData data;
  data.setData("text/uri-list", uriList({makeFile("x")}));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(closedToDrops->widget(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_TRUE(closedToDrops->drops.empty());
  closedToDrops->Close();
}

// Extension matching ignores case: NOTES.Text is accepted. A name without a dot, such as "txt", is
// refused, and so is a name that is nothing but the extension, such as ".txt". A type with no
// extensions takes every path, and a type name never declared takes none.
TEST_F(GuiDropTest, FileTypesWithExtensionsTakeOnlyTheirFiles) {
  auto text = make<FileType>();
  text->setName("Text");
  text->setExtensions(".txt;.TEXT");
  (void)text->Operator_Convert();
  const std::pair<const char*, bool> cases[] = {
      {"/a/notes.txt", true}, {"/a/NOTES.Text", true}, {"/a/image.png", false}, {"/a/txt", false},
      {"/a/.txt", false},
  };
  for (const auto& [path, accepted] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fileTypesAccept({"Text"}, path), accepted);
    EXPECT_TRUE(fileTypesAccept({"Unknown document"}, path)) << "no extensions: every item";
    EXPECT_FALSE(fileTypesAccept({"Never declared"}, path));
  }
}

}  // namespace
}  // namespace qx::test
