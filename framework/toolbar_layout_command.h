// "ToolBand.ToolbarLayout": opens the layout dialog, where the user chooses
// which top-level controls the toolbar shows, and applies the choice to the
// band when the dialog stored it.
//
// The dialog and the layout loader are the host's, so only the host library
// compiles this command (the core library's copy of the framework does not
// carry it).
#pragma once

#include "framework/command.h"

class ToolBandI;

class ToolbarLayoutCmdC : public CommandC {
 public:
  static constexpr const char* kName = "ToolBand.ToolbarLayout";

  // Enabled, caption "Layout...", tooltip "Layout". The owner window is the
  // browser's top-level window, the dialog's parent.
  ToolbarLayoutCmdC(ToolBandI* band, CommandContainerI* context, HWND owner_window);

  // Runs the dialog modally; when it stored a changed layout, shows and
  // hides the band's controls to match.
  void Execute() override;

 protected:
  // Field order follows the command's record.
  ToolBandI* band_;
  CommandContainerI* layout_context_;
  HWND owner_window_;
};
