/*
 * Hosts a toolbar inside a browser's rebar and turns an owned list of controls into toolbar
 * buttons. CreateToolBand builds the band, CreateBand makes the window, copies the font, reads the
 * rebar class procedure and subclasses the parent rebar so its notifications reach
 * ProcessWindowMessage. Each insert gives the control the next command id and, if it is shown, a
 * button whose image comes from the toolbar's image lists and whose width is measured. The insert
 * then posts one coalesced WM_SIZE, whose handler runs Layout, sets button widths and reports the
 * ideal width to the rebar band. DestroyWindow gives the rebar back its class procedure and frees
 * the images, and PostNcDestroy deletes the object.
 */
#include "host/band/tool_band.h"

#include <algorithm>
#include <vector>

#include "host/band/tool_band_reflection.h"
#include "host/controls/control.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/variant.h"
#include "platform/module/module.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_object.h"
#include "platform/ui/image_list.h"

namespace {

// The throw-away rebar that yields the rebar class's own procedure:
// WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER |
// RBS_BANDBORDERS | RBS_VARHEIGHT | CCS_NODIVIDER | CCS_NOPARENTALIGN.
constexpr DWORD kProbeRebarStyle = 0x46800648;
// The button height wanted. InsertButton compares the toolbar's button height with it and, on a
// mismatch, changes the padding and inserts the button again.
constexpr int kBandHeight = 22;

// Returns false for a null bitmap or a failed GetObjectW. It writes the sizes before checking
// them, so a zero or negative size is stored yet still gives false.
bool BitmapSize(HBITMAP bitmap, int* width, int* height) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, static_cast<int>(sizeof info), &info) == 0) {
    return false;
  }
  *width = info.bmWidth;
  *height = info.bmHeight;
  return info.bmWidth > 0 && info.bmHeight > 0;
}

// Shown-ness comes only from the control's own flags, so hidden controls stay in controls_ but
// have no toolbar button.
bool IsShown(ControlI* control) { return IsShownFlags(control->GetControl()->GetFlags()); }

}  // namespace

// Only the browser gets a reference here, and the destructor releases it. Map id 1 on the rebar
// subclass is the only map that ProcessWindowMessage answers.
ToolBandC::ToolBandC(IWebBrowser2* browser, IInputObject* input_object, IInputObjectSite* site)
    : input_object_(input_object), input_site_(site), browser_(browser), rebar_subclass_(this, 1) {
  if (browser_ != nullptr) {
    browser_->AddRef();
  }
}

// The band owns its controls and deletes each one. The rebar handle is borrowed from the parent
// window, so the wrapper drops it without touching the window.
ToolBandC::~ToolBandC() {
  for (ControlI* control : controls_) {
    delete control;
  }
  controls_.clear();
  if (browser_ != nullptr) {
    browser_->Release();
    browser_ = nullptr;
  }
  rebar_.m_hWnd = nullptr;
}

// Fails only on a null reflection window or a failed Create. Once the window exists it returns
// true, and delete_on_destroy_ hands the object's lifetime to PostNcDestroy.
bool ToolBandC::CreateBand(CWnd* reflection) {
  if (reflection == nullptr) {
    return false;
  }
  RECT rect{0, 0, 0, 0};
  if (!Create(kToolBandStyle, rect, reflection, 0)) {
    return false;
  }
  delete_on_destroy_ = true;
  SetExtendedStyle(kToolBandExtendedStyle);

  // A private copy of the toolbar's default font, made the toolbar's font.
  auto default_font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  // WM_GETFONT returns null when the toolbar uses the system font, so the stock GUI font stands
  // in.
  if (default_font == nullptr) {
    default_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
  LOGFONT logfont{};
  // Copying through a LOGFONT gives font_ a font of its own, which MeasureLabel also selects. If
  // either step fails, the toolbar keeps its current font.
  if (GetObjectW(default_font, static_cast<int>(sizeof logfont), &logfont) != 0 &&
      font_.CreateFontIndirect(&logfont)) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font_)), TRUE);
  }

  // The rebar class's own procedure, read from a window of that class.
  HWND probe = ::CreateWindowExW(0, REBARCLASSNAMEW, nullptr, kProbeRebarStyle, 0, 0, 400, 275, m_hWnd, nullptr,
                                 nullptr, nullptr);
  // The probe rebar is a short-lived child of the band. Its procedure is the class procedure that
  // DestroyWindow puts back when the subclass is removed.
  if (probe != nullptr) {
    pristine_rebar_proc_ = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(probe, GWLP_WNDPROC));
    ::DestroyWindow(probe);
  }

  // The rebar is the reflection window's parent. Subclassing it routes its WM_NOTIFY and
  // WM_COMMAND through ProcessWindowMessage with map id 1.
  rebar_.m_hWnd = ::GetParent(reflection->m_hWnd);
  if (rebar_.m_hWnd != nullptr) {
    rebar_subclass_.SubclassWindow(rebar_.m_hWnd);
  }
  return true;
}

// ---------------------------------------------------------------- ToolBandI

CWnd* ToolBandC::GetBandWindow() { return this; }

// Stops at the first shown control that accepts focus. If none accepts it, nothing gets focus.
void ToolBandC::ActivateFirstControl() {
  for (ControlI* control : controls_) {
    if (IsShown(control) && control->GetControl()->TakeFocus()) {
      return;
    }
  }
}

bool ToolBandC::HasFocus() {
  for (ControlI* control : controls_) {
    if (IsShown(control) && control->GetControl()->HasFocus()) {
      return true;
    }
  }
  return false;
}

ControlCollectionI* ToolBandC::GetControls() { return this; }

// Returns quietly when the band has no parent or no band of the rebar holds it.
void ToolBandC::OpenBrowserBar(const std::u16string& clsid) {
  if (::GetParent(m_hWnd) == nullptr) {
    return;
  }
  REBARBANDINFO info{};
  int index = FindRebarBand(&info);
  if (index < 0) {
    return;
  }
  REBARBANDINFO update{};
  update.cbSize = sizeof update;
  update.fMask = RBBIM_STYLE;
  // RBBS_BREAK starts the band on a new rebar row. This style is set before the browser check, so
  // it stays even when E_POINTER is thrown below.
  update.fStyle = info.fStyle | RBBS_BREAK;
  rebar_.SetBandInfo(static_cast<UINT>(index), &update);

  if (browser_ == nullptr) {
    throw quorvia::ComError(E_POINTER);
  }
  // Only bar owns an allocation (its BSTR), so it alone is cleared. show and size are plain
  // values.
  VARIANT bar;
  VariantInit(&bar);
  bar.vt = VT_BSTR;
  bar.bstrVal = SysAllocString(clsid.c_str());
  VARIANT show;
  VariantInit(&show);
  show.vt = VT_BOOL;
  show.boolVal = VARIANT_TRUE;
  VARIANT size;
  VariantInit(&size);
  browser_->ShowBrowserBar(&bar, &show, &size);
  VariantClear(&bar);
}

CToolBarCtrl* ToolBandC::GetToolBar() { return this; }

// ------------------------------------------------------- ControlCollectionI

bool ToolBandC::HasControl(ControlI* control) const {
  return std::find(controls_.begin(), controls_.end(), control) != controls_.end();
}

// Counts shown controls before position, which equals the toolbar button index for that position
// because only shown controls have buttons. For example, with [A shown, B hidden, C shown] and
// position 2, the result is 1. A position past the end counts the whole list.
int ToolBandC::ShownBefore(std::size_t position) const {
  int shown = 0;
  for (std::size_t i = 0; i < position && i < controls_.size(); ++i) {
    if (IsShown(controls_[i])) {
      ++shown;
    }
  }
  return shown;
}

// The button index is computed before the control enters the list, so the control never counts
// itself. position must not exceed controls_.size().
void ToolBandC::InsertAt(std::size_t position, ControlI* control) {
  int index = ShownBefore(position);
  int id = NextControlId();
  controls_.insert(controls_.begin() + static_cast<std::ptrdiff_t>(position), control);
  control->GetControl()->AttachToBand(this, id);
  if (IsShown(control)) {
    InsertButton(control, index);
  }
}

// Null or duplicate controls are ignored. Unlike AddControl this sets no FLAG_ADDED, so
// SetControlShown can reach the control by its index.
void ToolBandC::AppendControl(ControlI* control) {
  if (control == nullptr || HasControl(control)) {
    return;
  }
  InsertAt(controls_.size(), control);
}

// Marks the control with FLAG_ADDED, which keeps it out of SetControlShown's index count.
void ToolBandC::AddControl(ControlI* control) {
  if (control == nullptr || HasControl(control)) {
    return;
  }
  control->SetFlags(FLAG_ADDED);
  InsertAt(controls_.size(), control);
}

// Does nothing for a null control, a reference not in the list, or a control already present. The
// new control takes the reference's position and pushes the reference back by one.
void ToolBandC::InsertControlBefore(ControlI* control, ControlI* reference) {
  auto it = std::find(controls_.begin(), controls_.end(), reference);
  if (control == nullptr || it == controls_.end() || HasControl(control)) {
    return;
  }
  std::size_t position = static_cast<std::size_t>(it - controls_.begin());
  control->SetFlags(FLAG_ADDED);
  InsertAt(position, control);
}

void ToolBandC::InsertControlAfter(ControlI* control, ControlI* reference) {
  auto it = std::find(controls_.begin(), controls_.end(), reference);
  if (control == nullptr || it == controls_.end() || HasControl(control)) {
    return;
  }
  // One past the reference, so inserting after the last control appends.
  std::size_t position = static_cast<std::size_t>(it - controls_.begin()) + 1;
  control->SetFlags(FLAG_ADDED);
  InsertAt(position, control);
}

// Buttons go from the last index down so that each deletion leaves the lower indices valid. The
// list is swapped out before the deletes, so controls_ is already empty while controls are
// destroyed.
void ToolBandC::RemoveAllControls() {
  for (int i = GetButtonCount() - 1; i >= 0; --i) {
    DeleteButton(i);
  }
  ControlList doomed;
  doomed.swap(controls_);
  for (ControlI* control : doomed) {
    delete control;
  }
  // Ids restart at 1. The padding goes back to 6, undoing the -2 that InsertButton may have set.
  next_control_id_ = 1;
  custom_image_ = 0;
  TBMETRICS metrics{};
  metrics.cbSize = sizeof metrics;
  metrics.dwMask = TBMF_PAD;
  GetMetrics(&metrics);
  metrics.cyPad = 6;
  SetMetrics(&metrics);
  SetExtendedStyle(kToolBandExtendedStyle);
}

// The button is found by command id, not by list position. A relayout is posted even when the
// control was not in the list, with the client size packed the way WM_SIZE packs it.
void ToolBandC::RemoveControl(ControlI* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it != controls_.end()) {
    controls_.erase(it);
    int index = static_cast<int>(CommandToIndex(static_cast<UINT>(control->GetControl()->GetId())));
    if (index >= 0) {
      DeleteButton(index);
    }
    delete control;
  }
  RECT client{};
  GetClientRect(&client);
  PostRelayout(SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

void ToolBandC::FindControlsByCommand(const std::string& name, ControlList& out) {
  FindControlsByCommandIn(controls_, name, out);
}

void ToolBandC::FindControlsByCaption(const std::u16string& text, ControlList& out) {
  FindControlsByCaptionIn(controls_, text, out);
}

void ToolBandC::FindControlsByImage(int image_id, ControlList& out) { FindControlsByImageIn(controls_, image_id, out); }

void ToolBandC::ListControls(ControlList& out) { out = controls_; }

// ---------------------------------------------------------------- layout

void ToolBandC::PostRelayout(WPARAM w, LPARAM l) {
  if (relayout_pending_ != 0) {
    return;
  }
  relayout_pending_ = 1;
  PostMessage(WM_SIZE, w, l);
}

// A width of -1 means the client width. Zero or less lays out nothing.
void ToolBandC::Layout(int width) {
  if (width == -1) {
    RECT client{};
    GetClientRect(&client);
    width = client.right - client.left;
  }
  if (width <= 0) {
    return;
  }
  auto used_width = [](ControlC* control) {
    int w = control->GetWidth();
    // Every control except a separator takes at least 10 pixels.
    if (control->GetType() != TYPE_SEPARATOR && w < 10) {
      w = 10;
    }
    return w;
  };
  int total = 0;
  int auto_count = 0;
  for (ControlI* item : controls_) {
    ControlC* control = item->GetControl();
    if (!IsShownFlags(control->GetFlags())) {
      continue;
    }
    total += used_width(control);
    if (control->IsAutoSize()) {
      ++auto_count;
    }
  }
  // Spare width is split evenly among auto-size controls, and integer division drops the
  // remainder. For example, width 302, total 240 and 4 auto-size controls give extra 15, leaving 2
  // pixels unused. There is no extra when nothing auto-sizes or the controls already fill the
  // width.
  int extra = auto_count > 0 && total < width ? (width - total) / auto_count : 0;
  int x = 0;
  for (ControlI* item : controls_) {
    ControlC* control = item->GetControl();
    if (!IsShownFlags(control->GetFlags())) {
      continue;
    }
    int w = used_width(control) + (control->IsAutoSize() ? extra : 0);
    control->Place(x, w);
    TBBUTTONINFO info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_SIZE;
    info.cx = static_cast<WORD>(w);
    SetButtonInfo(control->GetId(), &info);
    x += w;
  }
  // The ideal width is the natural total without the extra. The rebar can therefore show its
  // chevron once the band is narrower than its controls need.
  SetIdealWidth(total);
}

// Scans the parent rebar for the band whose child is this window. *info is written only on a
// match. The temporary wrapper lets go of the handle before returning.
int ToolBandC::FindRebarBand(REBARBANDINFO* info) {
  HWND parent = ::GetParent(m_hWnd);
  if (parent == nullptr) {
    return -1;
  }
  CReBarCtrl rebar;
  rebar.m_hWnd = parent;
  int found = -1;
  UINT count = rebar.GetBandCount();
  for (UINT i = 0; i < count; ++i) {
    REBARBANDINFO band{};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_CHILD | RBBIM_STYLE;
    if (rebar.GetBandInfo(i, &band) && band.hwndChild == m_hWnd) {
      *info = band;
      found = static_cast<int>(i);
      break;
    }
  }
  rebar.m_hWnd = nullptr;
  return found;
}

// Keeps the band's existing style and adds RBBS_USECHEVRON to it.
void ToolBandC::SetIdealWidth(int total) {
  REBARBANDINFO info{};
  int index = FindRebarBand(&info);
  if (index < 0) {
    return;
  }
  REBARBANDINFO update{};
  update.cbSize = sizeof update;
  update.fMask = RBBIM_IDEALSIZE | RBBIM_STYLE;
  update.cxIdeal = static_cast<UINT>(total);
  update.fStyle = info.fStyle | RBBS_USECHEVRON;
  ::SendMessageW(::GetParent(m_hWnd), RB_SETBANDINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&update));
}

// ---------------------------------------------------------------- buttons

void ToolBandC::InsertButton(ControlI* item, int index) {
  ControlC* control = item->GetControl();
  int type = control->GetType();
  CommandI* command = control->GetCommand();
  int flags = control->GetFlags();

  TBBUTTON button{};
  // -2 is I_IMAGENONE, meaning no image. reuse is false here, so each button adds its own image to
  // the list.
  button.iBitmap = GetImageIndex(item, false);
  button.iString = AddCaptionString(item);
  button.idCommand = control->GetId();

  if (type == TYPE_BUTTON) {
    // A button is enabled only with an enabled command. A menu is enabled when it has no command
    // or its command is enabled. Other types get state 0.
    button.fsState = command != nullptr && command->IsEnabled() ? TBSTATE_ENABLED : 0;
  } else if (type == TYPE_MENU) {
    button.fsState = command == nullptr || command->IsEnabled() ? TBSTATE_ENABLED : 0;
  }

  switch (type) {
    case TYPE_SEPARATOR:
      button.fsStyle = BTNS_SEP;
      break;
    case TYPE_MENU:
      button.fsStyle = (flags & FLAG_NO_COMMAND) != 0 ? BTNS_WHOLEDROPDOWN | BTNS_AUTOSIZE
                                                      : BTNS_DROPDOWN | BTNS_AUTOSIZE;
      break;
    case TYPE_BUTTON:
      button.fsStyle = BTNS_AUTOSIZE;
      break;
    case TYPE_LABEL:
      button.fsStyle = BTNS_SHOWTEXT;
      break;
    default:
      // A placeholder under the control's own window.
      button.fsStyle = BTNS_SEP;
      break;
  }
  // Text is shown when the caption is set to display, when there is no image (-2), or for an
  // image-only menu.
  if (type == TYPE_BUTTON || type == TYPE_MENU) {
    if ((button.iString != -1 && (control->GetDisplay() & DISPLAY_CAPTION) != 0) || button.iBitmap == -2 ||
        (type == TYPE_MENU && (flags & FLAG_IMAGE_ONLY_MENU) != 0)) {
      button.fsStyle |= BTNS_SHOWTEXT;
    }
  }
  if (type == TYPE_BUTTON && (flags & FLAG_TOGGLE) != 0) {
    button.fsStyle |= BTNS_CHECK;
  }

  CToolBarCtrl::InsertButton(index, &button);
  // Check state can only be set once the button exists, so it is read from the command after the
  // insert.
  if (type == TYPE_BUTTON && (flags & FLAG_TOGGLE) != 0 && command != nullptr && command->IsChecked() != 0) {
    CheckButton(button.idCommand, TRUE);
  }

  // Image-only menus are measured on a probe toolbar and labels by their text extent. Buttons and
  // menus use the rectangle of the button just inserted. Separators and other types keep their
  // width.
  if (type == TYPE_MENU && (flags & FLAG_IMAGE_ONLY_MENU) != 0) {
    control->SetWidth(MeasureImageOnlyMenu(item));
  } else if (type == TYPE_BUTTON || type == TYPE_MENU) {
    RECT rect{};
    GetItemRect(index, &rect);
    control->SetWidth(rect.right - rect.left);
  } else if (type == TYPE_LABEL) {
    control->SetWidth(MeasureLabel(item));
  }

  // A non-empty tooltip is pushed only after its button exists.
  if ((type == TYPE_BUTTON || type == TYPE_MENU) && !control->GetTooltip().empty()) {
    control->TooltipChanged();
  }

  // When the height differs from kBandHeight, the padding becomes -2 and the button is deleted and
  // inserted again at the same index to take the new metrics. The height is not checked a second
  // time.
  if (HIWORD(GetButtonSize()) != kBandHeight) {
    TBMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    metrics.dwMask = TBMF_PAD;
    GetMetrics(&metrics);
    metrics.cyPad = -2;
    SetMetrics(&metrics);
    DeleteButton(index);
    CToolBarCtrl::InsertButton(index, &button);
  }

  PostRelayout(0, 0);
}

// Builds a hidden toolbar with the band's style as a sibling, gives it one drop-down button with
// the control's bitmap, and takes that button's width less 8. Returns -1 when the probe, the
// bitmap size or the image list fails.
int ToolBandC::MeasureImageOnlyMenu(ControlI* item) {
  ControlC* control = item->GetControl();
  HWND probe = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, static_cast<DWORD>(GetStyle()), 0, 0, 0, 0,
                                 ::GetParent(m_hWnd), reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(1)),
                                 nullptr, nullptr);
  if (probe == nullptr) {
    return -1;
  }
  int result = -1;
  ::SendMessageW(probe, TB_SETEXTENDEDSTYLE, 0, static_cast<LPARAM>(kToolBandExtendedStyle));
  HBITMAP bitmap = control->GetImage() != 0 ? control->GetBitmap() : nullptr;
  int width = 0;
  int height = 0;
  if (BitmapSize(bitmap, &width, &height)) {
    ::SendMessageW(probe, TB_SETBITMAPSIZE, 0, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 1);
    if (list != nullptr) {
      ImageList_AddMasked(list, bitmap, control->GetMaskColor());
      ::SendMessageW(probe, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
      TBBUTTON button{};
      button.iBitmap = 0;
      button.idCommand = 0;
      button.fsState = TBSTATE_ENABLED;
      button.fsStyle = BTNS_DROPDOWN;
      button.iString = -1;
      ::SendMessageW(probe, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&button));
      RECT rect{};
      ::SendMessageW(probe, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
      result = rect.right - rect.left - 8;
      ::SendMessageW(probe, TB_SETIMAGELIST, 0, 0);
      ImageList_Destroy(list);
    }
  }
  ::DestroyWindow(probe);
  return result;
}

// AddStrings expects a block ended by two NULs, and c_str adds one more after the two pushed. An
// empty caption gives -1, meaning no string.
int ToolBandC::AddCaptionString(ControlI* item) {
  std::u16string caption = item->GetControl()->GetCaption();
  if (caption.empty()) {
    return -1;
  }
  std::u16string block = caption;
  block.push_back(u'\0');
  block.push_back(u'\0');
  return AddStrings(block.c_str());
}

// A width already set takes priority. An empty caption gives 8. Otherwise the text is measured
// with the band's font and 8 is added.
int ToolBandC::MeasureLabel(ControlI* item) {
  ControlC* control = item->GetControl();
  if (control->GetWidth() != 0) {
    return control->GetWidth();
  }
  std::u16string caption = control->GetCaption();
  if (caption.empty()) {
    return 8;
  }
  HDC dc = ::GetDC(m_hWnd);
  HANDLE old = ::SelectObject(dc, static_cast<HFONT>(font_));
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return size.cx + 8;
}

int ToolBandC::NextControlId() { return next_control_id_++; }

CFont* ToolBandC::GetFont() { return &font_; }

void ToolBandC::NotifyFocusChange(bool focus) {
  if (input_site_ != nullptr) {
    input_site_->OnFocusChangeIS(input_object_, focus ? TRUE : FALSE);
  }
}

// Each control's FindById is asked in list order, and the first one that answers wins.
ControlC* ToolBandC::FindControlById(int id) {
  for (ControlI* control : controls_) {
    if (ControlC* found = control->GetControl()->FindById(id)) {
      return found;
    }
  }
  return nullptr;
}

// index counts only controls without FLAG_ADDED, hidden ones included. For example, with [A, X
// added, B], index 1 is B. An index past the end or a state that already matches changes nothing.
void ToolBandC::SetControlShown(int index, bool shown) {
  if (index < 0) {
    return;
  }
  int counted = 0;
  for (std::size_t position = 0; position < controls_.size(); ++position) {
    ControlC* control = controls_[position]->GetControl();
    if ((control->GetFlags() & FLAG_ADDED) != 0) {
      continue;
    }
    if (counted++ != index) {
      continue;
    }
    bool is_shown = IsShownFlags(control->GetFlags());
    if (is_shown == shown) {
      return;
    }
    // Computed before the flags change, this is the button index a re-shown control takes.
    int before = ShownBefore(position);
    if (!shown) {
      control->SetFlags(FLAG_HIDDEN);
      int button = static_cast<int>(CommandToIndex(static_cast<UINT>(control->GetId())));
      if (button >= 0) {
        DeleteButton(button);
      }
    } else {
      int old_flags = control->GetFlags();
      control->SetFlags(-1);
      control->SetFlags(old_flags & ~FLAG_HIDDEN);
      InsertButton(control, before);
    }
    return;
  }
}

// ---------------------------------------------------------------- images

HBITMAP ToolBandC::LoadBandBitmap(int image_id) {
  // Band code loads from this library's instance module: the core library
  // once the host has loaded it.
  return static_cast<HBITMAP>(LoadImageW(quorvia::GetInstanceModule(quorvia::ThisModule()),
                                         MAKEINTRESOURCEW(image_id), IMAGE_BITMAP, 0, 0,
                                         LR_CREATEDIBSECTION | LR_VGACOLOR));
}

// The list takes its image size from the bitmap, starts empty and grows by 50. It is installed
// with set_message, which is either the normal or the disabled list message. ReleaseImages
// destroys it later.
HIMAGELIST ToolBandC::MakeImageList(HBITMAP bitmap, UINT set_message) {
  int width = 0;
  int height = 0;
  if (!BitmapSize(bitmap, &width, &height)) {
    return nullptr;
  }
  HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 50);
  if (list == nullptr) {
    return nullptr;
  }
  ImageList_SetBkColor(list, CLR_NONE);
  SendMessage(set_message, 0, reinterpret_cast<LPARAM>(list));
  return list;
}

// Renders the fresh bitmap into a one-image list of the same icon size, then compares its pixels
// with each image in list. Returns the first exact match, or -1 when the size, the add or the
// readback fails.
int ToolBandC::FindIdenticalImage(HIMAGELIST list, HBITMAP fresh, COLORREF mask) {
  int width = 0;
  int height = 0;
  if (!ImageList_GetIconSize(list, &width, &height) || width <= 0 || height <= 0) {
    return -1;
  }
  HIMAGELIST single = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 1);
  if (single == nullptr) {
    return -1;
  }
  std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<COLORREF> wanted(count);
  std::vector<COLORREF> pixels(count);
  int found = -1;
  if (ImageList_AddMasked(single, fresh, mask) == 0 &&
      quorvia::ui::ImageListPixels(single, 0, wanted.data(), static_cast<int>(count))) {
    int images = ImageList_GetImageCount(list);
    for (int i = 0; i < images; ++i) {
      if (quorvia::ui::ImageListPixels(list, i, pixels.data(), static_cast<int>(count)) && pixels == wanted) {
        found = i;
        break;
      }
    }
  }
  ImageList_Destroy(single);
  return found;
}

// A separator's iBitmap is its width, hence 1. Every failure returns -2, so the button shows text
// instead of an image.
int ToolBandC::GetImageIndex(ControlI* item, bool reuse) {
  ControlC* control = item->GetControl();
  if (control->GetType() == TYPE_SEPARATOR) {
    return 1;
  }
  int image_id = control->GetImage();
  HBITMAP bitmap = image_id != 0 ? control->GetBitmap() : nullptr;
  int width = 0;
  int height = 0;
  if (image_id == 0 || !BitmapSize(bitmap, &width, &height)) {
    return -2;
  }
  // The control is already in controls_ when this runs, so a size of 1 means it is the only
  // control. Its image is then painted by OnCustomDraw, not taken from the list.
  if (controls_.size() == 1 && (control->GetFlags() & FLAG_IMAGE_ONLY_MENU) != 0) {
    custom_image_ = image_id;
    return -2;
  }
  COLORREF mask = control->GetMaskColor();
  auto list = reinterpret_cast<HIMAGELIST>(SendMessage(TB_GETIMAGELIST));
  bool new_list = false;
  // The first image fixes the toolbar's bitmap size and the list's size, so later images are added
  // at that size.
  if (list == nullptr) {
    SetBitmapSize(CSize(width, height));
    list = MakeImageList(bitmap, TB_SETIMAGELIST);
    if (list == nullptr) {
      return -2;
    }
    new_list = true;
  }
  HBITMAP fresh = LoadBandBitmap(image_id);
  if (fresh == nullptr) {
    // Nothing readable under that identifier: the button shows its text.
    return -2;
  }
  // The duplicate search runs only for an existing list when reuse is asked. On a match the fresh
  // copy is freed and the earlier index is returned.
  if (!new_list && reuse) {
    int same = FindIdenticalImage(list, fresh, mask);
    if (same >= 0) {
      DeleteObject(fresh);
      return same;
    }
  }
  // Loaded bitmaps are kept until ReleaseImages, even when the add below fails.
  loaded_bitmaps_.push_back(fresh);
  int index = ImageList_AddMasked(list, fresh, mask);
  if (index < 0) {
    return -2;
  }

  auto disabled = reinterpret_cast<HIMAGELIST>(SendMessage(TB_GETDISABLEDIMAGELIST));
  if (disabled == nullptr) {
    disabled = MakeImageList(bitmap, TB_SETDISABLEDIMAGELIST);
  }
  if (disabled != nullptr) {
    // The grey copy is made from the control's bitmap, not the freshly loaded one, and is freed
    // once the list holds it.
    HBITMAP grey = quorvia::ui::CreateGrayCopy(bitmap, mask);
    if (grey != nullptr) {
      ImageList_AddMasked(disabled, grey, mask);
      DeleteObject(grey);
    }
  }
  return index;
}

// ---------------------------------------------------------------- messages

void ToolBandC::OnHotItemChange(const NMTBHOTITEM* info) {
  // Ids of 0 or less mean no item. The item left is told before the item entered.
  if (info->idOld > 0) {
    ControlC* control = FindControlById(info->idOld);
    if (control != nullptr && control->GetCommand() != nullptr) {
      control->GetCommand()->HotItemLeft(control);
    }
  }
  if (info->idNew > 0) {
    ControlC* control = FindControlById(info->idNew);
    if (control != nullptr && control->GetCommand() != nullptr) {
      control->GetCommand()->HotItemEntered(control);
    }
  }
}

// The button rectangle is converted to screen coordinates before the control opens its drop-down.
LRESULT ToolBandC::OnDropDown(const NMTOOLBAR* info) {
  RECT rect = info->rcButton;
  ClientToScreen(&rect);
  if (ControlC* control = FindControlById(info->iItem)) {
    control->DropDown(rect);
  }
  return TBDDRET_DEFAULT;
}

BOOL ToolBandC::ProcessWindowMessage(HWND /*window*/, UINT message, WPARAM w, LPARAM l, LRESULT& result,
                                     DWORD map_id) {
  // Only the rebar subclass's map is handled. The rebar, as parent, receives this toolbar's
  // drop-down notifications and commands.
  if (map_id != 1) {
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(l);
    if (header != nullptr && header->code == TBN_DROPDOWN && header->hwndFrom == m_hWnd) {
      result = OnDropDown(reinterpret_cast<const NMTOOLBAR*>(l));
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_COMMAND) {
    int id = LOWORD(static_cast<std::uintptr_t>(w));
    // Commands in the id range sent by this toolbar are consumed even when no control matches the
    // id.
    if (id >= 1 && id <= kMaxControlId && reinterpret_cast<HWND>(l) == m_hWnd) {
      if (ControlC* control = FindControlById(id)) {
        control->Click();
      }
      result = 0;
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT ToolBandC::OnCustomDraw(NMCUSTOMDRAW* draw) {
  // Asking for item notifications at prepaint is what makes the item stages below arrive.
  if (draw->dwDrawStage == CDDS_PREPAINT) {
    return CDRF_NOTIFYITEMDRAW;
  }
  ControlC* control = FindControlById(static_cast<int>(draw->dwItemSpec));
  if (control == nullptr) {
    return CDRF_DODEFAULT;
  }
  bool custom_menu =
      control->GetType() == TYPE_MENU && (control->GetFlags() & FLAG_IMAGE_ONLY_MENU) != 0 && custom_image_ != 0;
  // The toolbar draws nothing for labels. An image-only menu with a custom image asks for a
  // postpaint pass.
  if (draw->dwDrawStage == CDDS_ITEMPREPAINT) {
    if (control->GetType() == TYPE_LABEL) {
      return CDRF_SKIPDEFAULT;
    }
    return custom_menu ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
  }
  if (draw->dwDrawStage == CDDS_ITEMPOSTPAINT && custom_menu) {
    // The custom image list is built once, on the first postpaint, from the image id recorded by
    // GetImageIndex.
    if (custom_image_list_.m_hImageList == nullptr) {
      int width = 0;
      int height = 0;
      if (BitmapSize(control->GetBitmap(), &width, &height) &&
          custom_image_list_.Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 50)) {
        custom_image_list_.SetBkColor(CLR_NONE);
        HBITMAP image = LoadBandBitmap(custom_image_);
        if (image != nullptr) {
          loaded_bitmaps_.push_back(image);
          ImageList_AddMasked(custom_image_list_, image, control->GetMaskColor());
        }
      }
    }
    if (custom_image_list_.m_hImageList != nullptr) {
      // Hot and selected together draw the image 4 pixels in instead of 3, so the image appears
      // pressed.
      bool pressed = (draw->uItemState & CDIS_HOT) != 0 && (draw->uItemState & CDIS_SELECTED) != 0;
      int at = pressed ? 4 : 3;
      ImageList_Draw(custom_image_list_, 0, draw->hdc, draw->rc.left + at, draw->rc.top + at, ILD_TRANSPARENT);
    }
    return CDRF_DODEFAULT;
  }
  return CDRF_DODEFAULT;
}

BOOL ToolBandC::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  switch (message) {
    case WM_SIZE: {
      // Clearing the flag lets the next PostRelayout post again. The zero width from
      // PostRelayout(0, 0) skips default sizing and lays out at the client width.
      relayout_pending_ = 0;
      int width = LOWORD(static_cast<std::uintptr_t>(l));
      if (width > 0) {
        *result = Default();
        Layout(width);
      } else {
        *result = 0;
        Layout(-1);
      }
      return TRUE;
    }
    case WM_SETTINGCHANGE:
      *result = Default();
      Layout(-1);
      return TRUE;
    case WM_REFLECT_BASE + WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(l);
      if (header != nullptr && header->code == NM_CUSTOMDRAW) {
        *result = OnCustomDraw(reinterpret_cast<NMCUSTOMDRAW*>(l));
        return TRUE;
      }
      break;
    }
    case WM_COMMAND: {
      // Menu items post their identifiers to the toolbar with notification
      // code 0 and no control handle. The band's own text controls (edits,
      // combo boxes) send their notifications here too, with their handle:
      // those go on to the base, which reflects them to the control window.
      int id = LOWORD(static_cast<std::uintptr_t>(w));
      // Only commands with no control handle and notification code 0 are treated as menu items.
      if (l == 0 && HIWORD(static_cast<std::uintptr_t>(w)) == 0 && id >= 1 && id <= kMaxControlId) {
        if (ControlC* control = FindControlById(id)) {
          control->Click();
        }
        *result = 0;
        return TRUE;
      }
      break;
    }
    case WM_DESTROY:
      // Destroyed with its parent rather than through DestroyWindow: the
      // image lists and bitmaps still go.
      ReleaseImages();
      break;
    default:
      break;
  }
  return CToolBarCtrl::OnWndMsg(message, w, l, result);
}

// The subclass's saved procedure is pointed at the class procedure read in CreateBand, so
// unsubclassing restores that one.
BOOL ToolBandC::DestroyWindow() {
  if (rebar_subclass_.m_hWnd != nullptr) {
    if (pristine_rebar_proc_ != nullptr) {
      rebar_subclass_.m_pfnSuperWindowProc = pristine_rebar_proc_;
    }
    rebar_subclass_.UnsubclassWindow(TRUE);
  }
  // CToolBarCtrl::DestroyWindow leads to WM_DESTROY, which calls ReleaseImages again. That second
  // call finds the lists detached and the vector empty.
  ReleaseImages();
  return CToolBarCtrl::DestroyWindow();
}

void ToolBandC::ReleaseImages() {
  if (m_hWnd != nullptr) {
    // Setting a null list returns the previous one, which is then destroyed.
    auto list = reinterpret_cast<HIMAGELIST>(SendMessage(TB_SETIMAGELIST, 0, 0));
    if (list != nullptr) {
      ImageList_Destroy(list);
    }
    auto disabled = reinterpret_cast<HIMAGELIST>(SendMessage(TB_SETDISABLEDIMAGELIST, 0, 0));
    if (disabled != nullptr) {
      ImageList_Destroy(disabled);
    }
  }
  for (HBITMAP bitmap : loaded_bitmaps_) {
    DeleteObject(bitmap);
  }
  loaded_bitmaps_.clear();
}

void ToolBandC::PostNcDestroy() {
  // True only once CreateBand made the window. A band whose Create failed is deleted by
  // CreateToolBand instead.
  if (delete_on_destroy_) {
    delete this;
  }
}

ToolBandI* CreateToolBand(IWebBrowser2* browser, IInputObject* input_object, IInputObjectSite* site,
                          ToolBandReflectionC* reflection) {
  auto* band = new ToolBandC(browser, input_object, site);
  if (!band->CreateBand(reflection)) {
    // After the window exists, PostNcDestroy owns the deletion, so the band is deleted here only
    // when no window was made.
    if (band->m_hWnd == nullptr) {
      delete band;
    }
    return nullptr;
  }
  reflection->SetBand(band);
  return band;
}
