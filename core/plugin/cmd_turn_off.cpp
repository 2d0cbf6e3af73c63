/*
 * Toggles the product through the shared connection manager. Update derives the checked state from
 * that manager, and Execute acts on the state the menu has already flipped.
 */
#include "core/plugin/cmd_turn_off.h"

#include "core/rating/rating_globals.h"
#include "core/support/globals.h"
#include "core/support/language.h"
#include "platform/sync/event.h"

CmdTurnOFF::CmdTurnOFF(CXmlSetting* config) : CmdUtils(config) {
  SetName(kCmdNameTurnOff);
  SetEnabled(true);
}

CmdTurnOFF::~CmdTurnOFF() = default;

void CmdTurnOFF::Execute() {
  ConnectionManager& manager = GetConnectionManager();
  if (IsChecked() == 0) {
    manager.SetEnabled(true);
    return;
  }
  // The lock is held while the event is reset and the state saved.
  SyncObject lock(manager);
  if (Event* event = manager.GetEvent()) {
    ResetEvent(event->GetHandle());
  }
  manager.SaveState();
}

void CmdTurnOFF::Update() {
  SetChecked(GetConnectionManager().IsEnabled() ? 0 : 1);
  SetText(MenuCaption(kLangCmdIdTurnOff, u"Turn Off Harbinel"));
}
