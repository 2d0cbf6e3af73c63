// "Quorvia.Help": opens the help page (the setting "HelpURL") in the
// browser window of the toolbar.
#pragma once

#include "core/plugin/cmd_utils.h"
#include "framework/command.h"

class CmdHelp : public CommandC, public CmdUtils {
 public:
  // Named "Quorvia.Help", enabled.
  explicit CmdHelp(CXmlSetting* config);
  ~CmdHelp() override;

  // Navigates the browser to "HelpURL"; does nothing without a
  // configuration, a browser or the setting.
  void Execute() override;
  // The caption from the language table ("cmdIdHelp", else "Help").
  void Update() override;
};
