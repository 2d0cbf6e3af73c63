/*
 * Sets up the layout command under its name. When run, it shows the layout dialog modally and
 * reapplies the stored visibility to the band if the dialog reports a change.
 */
#include "framework/toolbar_layout_command.h"

#include "host/band/tool_band.h"
#include "host/dialog/dlg_band_layout.h"
#include "host/layout/layout_loader.h"

ToolbarLayoutCmdC::ToolbarLayoutCmdC(ToolBandI* band, CommandContainerI* context, HWND owner_window)
    : band_(band), layout_context_(context), owner_window_(owner_window) {
  SetName(kName);
  SetEnabled(true);
  SetText(u"Layout...");
  SetTooltip(u"Layout");
}

void ToolbarLayoutCmdC::Execute() {
  DlgBandLayoutC dialog(layout_context_, CWnd::FromHandle(owner_window_));
  dialog.DoModal();
  // Without a band there is nothing to update, but the dialog still runs.
  if (dialog.IsChanged() && band_ != nullptr) {
    ApplyStoredVisibility(ToolBandOf(band_), layout_context_);
  }
}
