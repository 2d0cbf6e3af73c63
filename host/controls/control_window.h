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

// The control's window, or null when it has none (its creation failed).
inline CWnd* OwnWindow(CWnd& window) { return window.m_hWnd != nullptr ? &window : nullptr; }

// Gives the window the keyboard focus; false when there is no window.
inline bool FocusControlWindow(CWnd& window) {
  if (window.m_hWnd == nullptr) {
    return false;
  }
  window.SetFocus();
  return true;
}

// Destroys the window still bound to a control that is going away.
inline void DestroyControlWindow(CWnd& window) {
  if (window.m_hWnd != nullptr) {
    window.DestroyWindow();
  }
}
