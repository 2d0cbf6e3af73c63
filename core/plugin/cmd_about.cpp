/*
 * Runs the About command: a modal About dialog over the frame window, then a refresh of the shared
 * indicator's text, because the dialog may switch the toolbar language.
 */
#include "core/plugin/cmd_about.h"

#include "core/plugin/cmd_page_indicator.h"
#include "core/support/about_dialog.h"
#include "core/support/globals.h"
#include "core/support/language.h"

CmdAbout::CmdAbout(CXmlSetting* config, CmdPageIndicator* indicator) : CmdUtils(config), indicator(indicator) {
  SetName(kCmdNameAbout);
  SetEnabled(true);
}

CmdAbout::~CmdAbout() = default;

void CmdAbout::Execute() {
  {
    About dialog(CWnd::FromHandle(frame_window_));
    dialog.DoModal();
  }
  if (indicator != nullptr) {
    indicator->SetText(Language::Instance()->FindText(kLangCmdIdIndicator));
  }
}

void CmdAbout::Update() { SetText(MenuCaption(kLangCmdIdAbout, u"About")); }
