/*
 * Opens the configured help address in the toolbar's browser window; the command is always
 * enabled, and its caption comes from the language table.
 */
#include "core/plugin/cmd_help.h"

#include "core/links/xml_setting.h"
#include "core/support/globals.h"
#include "platform/com/variant.h"
#include "platform/com/web_browser.h"

CmdHelp::CmdHelp(CXmlSetting* config) : CmdUtils(config) {
  SetName(kCmdNameHelp);
  SetEnabled(true);
}

CmdHelp::~CmdHelp() = default;

void CmdHelp::Execute() {
  if (config == nullptr || browser_ == nullptr) return;
  const std::u16string address = config->GetSetting(kSettingHelpURL);
  if (address.empty()) return;
  // Empty variants: no navigation flags, target frame, post data or extra headers.
  CComVariant flags, target_frame, post_data, headers;
  browser_->Navigate(CComBSTR(address), &flags, &target_frame, &post_data, &headers);
}

void CmdHelp::Update() { SetText(MenuCaption(kLangCmdIdHelp, u"Help")); }
