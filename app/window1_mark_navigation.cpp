// Window1's arrow: each press selects the next mark after the current
// selection's start, and after the last one the first again.
#include "app/window1.h"

namespace app {

using namespace qx;

bool Window1::PopupArrow1_MouseDown(PopupArrow& /*sender*/, std::int32_t /*x*/, std::int32_t /*y*/) {
  if (arrPos->ubound() == -1) return true;

  std::int32_t p = Len(Left(ConvertEncoding(TextArea1()->Text(), Encodings::UTF16), TextArea1()->SelStart()));
  if (arrPos->at(arrPos->ubound()) < p + 1) p = 0;  // no mark starts after the caret: wrap

  for (std::int32_t k = 0; k <= arrPos->ubound(); ++k) {
    if (p < arrPos->at(k)) {
      TextArea1()->setSelStart(arrPos->at(k));
      TextArea1()->setSelLength(arrLen->at(k));
      TextArea1()->SetFocus();
      break;
    }
  }
  return false;
}

}  // namespace app
