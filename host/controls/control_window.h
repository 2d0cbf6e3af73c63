// What the controls with a window of their own share.
#pragma once

#include "host/band/band_interfaces.h"
#include "platform/ui/wnd.h"

// Shows the window, or hides it when the flags say the control is hidden;
// nothing when the control has no window.
inline void ShowControlWindow(CWnd& window, int flags) {
  if (window.m_hWnd != nullptr) {
    window.ShowWindow(IsShownFlags(flags) ? SW_SHOW : SW_HIDE);
  }
}

// Moves a control window without changing the Z order, redrawing or
// activating it.
inline void MoveControlWindow(CWnd& window, int x, int y, int width, int height) {
  if (window.m_hWnd != nullptr) {
    window.SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  }
}
