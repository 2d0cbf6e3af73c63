// "Quorvia.TurnOFF": switches the product off and on for every browser
// process of the user. The menu shows it as a toggle item, checked while
// the product is off.
#pragma once

#include "core/plugin/cmd_utils.h"
#include "framework/command.h"

class CmdTurnOFF : public CommandC, public CmdUtils {
 public:
  // Named "Quorvia.TurnOFF", enabled.
  explicit CmdTurnOFF(CXmlSetting* config);
  ~CmdTurnOFF() override;

  // Run has flipped the checked state: checked turns the product off
  // (the shared event reset and "Disable" = 1, under the switch's lock),
  // unchecked turns it on ("Disable" = 0).
  void Execute() override;
  // Checked while the product is off; the caption from the language table
  // ("cmdIdTurnOff", else "Turn Off Harbinel").
  void Update() override;
};
