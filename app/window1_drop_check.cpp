// Window1's drop check: show the dropped item's POSIX path, compare its
// protected NFC with its NFKC, mark every character that NFKC changes, and
// report the outcome.
#include "app/app_object.h"
#include "app/file_types1.h"
#include "app/plugin_entries.h"
#include "app/unicode_normalize.h"
#include "app/window1.h"
#include "gui/framework_run.h"

namespace app {

using namespace qx;

namespace {
// "大丈夫です。ぬむれ文字はありません。"
const char* const kAllWellMessage =
    "\xE5\xA4\xA7\xE4\xB8\x88\xE5\xA4\xAB\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE3\x81\xAC\xE3\x82\x80"
    "\xE3\x82\x8C\xE6\x96\x87\xE5\xAD\x97\xE3\x81\xAF\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B"
    "\xE3\x82\x93\xE3\x80\x82";
// "ぬむれ文字が " and " 個あります。赤いのがぬむれです。", with the count between.
const char* const kCountMessageStart =
    "\xE3\x81\xAC\xE3\x82\x80\xE3\x82\x8C\xE6\x96\x87\xE5\xAD\x97\xE3\x81\x8C ";
const char* const kCountMessageEnd =
    " \xE5\x80\x8B\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\xE8\xB5\xA4\xE3\x81\x84"
    "\xE3\x81\xAE\xE3\x81\x8C\xE3\x81\xAC\xE3\x82\x80\xE3\x82\x8C\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";

std::int32_t utf16Length(const String& s) { return Len(ConvertEncoding(s, Encodings::UTF16)); }
}  // namespace

void Window1::Event_Open() { AcceptFileDrop(FileTypes1::All()); }

void Window1::Event_DropObject(const Ref<DragItem>& obj, std::int32_t /*action*/) {
  TextArea1()->setText(String(""));
  arrPos->resize(-1);
  arrLen->resize(-1);

  if (!obj || !obj->FolderItemAvailable()) return;

  Ref<FolderItem> item = obj->FolderItem();
  TextArea1()->setText(String::adopt(entries::FolderItem_UnixpathZQV(item->abi())));

  // From here on the text is read as the text area holds it.
  const String a = UnicodeNormalize::NFC_Safety(TextArea1()->Text());
  const String b = UnicodeNormalize::NFKC(TextArea1()->Text());
  if (a == b) {
    setMessage(true, 0);
    return;
  }

  // The marking pass. `offset` is the UTF-16 length of the characters before
  // position i, kept as a running sum of their UTF-16 lengths rather than
  // measured from the start for every mark.
  const std::int32_t count = Len(TextArea1()->Text());
  std::int32_t offset = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    const String c = Mid(TextArea1()->Text(), i, 1);
    const std::int32_t length = utf16Length(c);
    if (c != UnicodeNormalize::NFKC(c)) {
      TextArea1()->setSelStart(offset);
      TextArea1()->setSelLength(length);
      TextArea1()->setSelTextColor(Color{kMarkTextColor});
      arrPos->append(TextArea1()->SelStart());
      arrLen->append(TextArea1()->SelLength());
    }
    offset += length;
  }

  if (arrPos->ubound() >= 0) {
    TextArea1()->setSelStart(arrPos->at(0));
    TextArea1()->setSelLength(arrLen->at(0));
    setMessage(false, arrPos->ubound() + 1);
  } else {
    setMessage(false, 0);
  }
  TextArea1()->SetFocus();
}

void Window1::Event_Close() { Quit(0); }

void Window1::setMessage(bool ok, std::int32_t count) {
  OK = ok;
  Canvas1()->Refresh(true);
  if (ok) {
    Label1()->setText(String(kAllWellMessage));
    Label1()->setTextColor(Color{kAllWellColor});
  } else {
    Label1()->setText(String(kCountMessageStart) + Str(count, String("")) + String(kCountMessageEnd));
    Label1()->setTextColor(Color{kMarksColor});
  }
  entries::Application_FrontmostZQV_Set(globals::App()->abi(), true);
}

void Window1::Canvas1_Paint(Canvas& /*sender*/, Graphics& g) {
  if (OK) {
    g.DrawNoteIcon(0, 0);
  } else {
    g.DrawStopIcon(0, 0);
  }
}

}  // namespace app
