// "Quorvia.About": shows the About dialog, where the user may also change
// the toolbar's language.
#pragma once

#include "core/plugin/cmd_utils.h"
#include "framework/command.h"

class CmdPageIndicator;

class CmdAbout : public CommandC, public CmdUtils {
 public:
  // Named "Quorvia.About", enabled. The indicator is not owned.
  CmdAbout(CXmlSetting* config, CmdPageIndicator* indicator);
  ~CmdAbout() override;

  // Shows the dialog modally over the frame window; when it closes, gives
  // the indicator the language text of "cmdIdIndicator" (the language may
  // have changed).
  void Execute() override;
  // The caption from the language table ("cmdIdAbout", else "About").
  void Update() override;

 private:
  CmdPageIndicator* indicator;  // not owned
};
