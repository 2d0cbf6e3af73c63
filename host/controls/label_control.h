// Labels: static text over a toolbar button that the toolbar does not draw.
#pragma once

#include <string>

#include "host/controls/control.h"
#include "platform/ui/control_classes.h"

// The label's window: answers its colour request with a transparent
// background and a hollow brush, so the toolbar shows through.
class LabelBaseC : public CStatic {
 protected:
  BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
};

class LabelControlC : public ControlC, public LabelBaseC {
 public:
  // The label's child id.
  static constexpr UINT kWindowId = 0xFFFF;

  LabelControlC(CommandI* command, std::u16string caption);
  ~LabelControlC() override;

  int GetType() override;
  CWnd* GetControlWindow() override;
  // Creates the static text window, visible, with the band's font and the
  // caption; hidden when the control is. False when no window can be made.
  bool AttachToBand(ToolBandC* band, int id) override;
  void Place(int x, int width) override;
  // Shows or hides the window by FLAG_HIDDEN.
  void SetFlags(int flags) override;
  // The command's caption when it has one, else the own caption.
  void TextChanged() override;

 private:
  // Vertically centred in the band: 4 px down at height 22, at the top for
  // 14 px or less.
  int TextTop() const;
};
