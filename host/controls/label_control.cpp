/*
 * Puts the label's static window on the band and keeps it there: AttachToBand creates it, Place
 * moves it, SetFlags shows or hides it and TextChanged refreshes its text. The window is 12 px
 * tall and starts at the height TextTop gives, and the reflected colour message lets the toolbar
 * show through.
 */
#include "host/controls/label_control.h"

#include "host/band/tool_band.h"
#include "host/controls/control_window.h"
#include "platform/ui/gdi.h"

BOOL LabelBaseC::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  // The colour request comes back to the label itself; answering it here with a hollow brush and
  // transparent text background keeps the band visible behind the text.
  if (message == WM_REFLECT_BASE + WM_CTLCOLORSTATIC) {
    ::SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
    *result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    return TRUE;
  }
  return CStatic::OnWndMsg(message, w, l, result);
}

LabelControlC::LabelControlC(CommandI* command, std::u16string caption) : ControlC(command, std::move(caption)) {}

LabelControlC::~LabelControlC() { DestroyControlWindow(*this); }

int LabelControlC::GetType() { return TYPE_LABEL; }

CWnd* LabelControlC::GetControlWindow() { return OwnWindow(*this); }

int LabelControlC::TextTop() const { return height_ > 14 ? height_ / 2 - 7 : 0; }

bool LabelControlC::AttachToBand(ToolBandC* band, int id) {
  ControlC::AttachToBand(band, id);
  int y = TextTop();
  RECT rect{4, y, width_ - 6, y + 12};
  if (!CStatic::Create(nullptr, WS_CHILD | WS_VISIBLE, rect, band, kWindowId)) {
    return false;
  }
  SetFont(band->GetFont());
  // TextChanged sets nothing while m_hWnd is null, so it is called again once Create has
  // succeeded.
  TextChanged();
  ShowControlWindow(*this, flags_);
  return true;
}

void LabelControlC::Place(int x, int width) {
  int y = TextTop();
  MoveControlWindow(*this, x + 4, y, width - 6, y + 12);
}

void LabelControlC::SetFlags(int flags) {
  ControlC::SetFlags(flags);
  ShowControlWindow(*this, flags_);
}

void LabelControlC::TextChanged() {
  if (m_hWnd != nullptr) {
    SetWindowText(GetCaption());
  }
}
