/*
 * Shared helpers of the product commands: the scheme test on page addresses and the fallback rule
 * for menu captions.
 */
#include "core/plugin/cmd_utils.h"

#include <string>
#include <string_view>

#include "core/links/xml_setting.h"
#include "core/support/globals.h"
#include "core/support/language.h"
#include "core/support/string_helper.h"

CmdUtils::~CmdUtils() = default;

bool CmdUtils::IsSupportedScheme(BSTR url) const {
  const std::u16string_view address = quorvia::BstrView(url);
  if (address.empty() || config == nullptr) return false;

  const std::u16string schemes = config->GetSetting(kSettingURIScheme);
  if (schemes.empty()) return false;

  const std::u16string lowered = StringHelper::toLower(address);
  // Tokens between commas; runs of commas give no empty tokens.
  std::size_t start = 0;
  while (start < schemes.size()) {
    std::size_t end = schemes.find(u',', start);
    if (end == std::u16string::npos) end = schemes.size();
    if (end > start) {
      const std::u16string token = StringHelper::toLower(std::u16string_view(schemes).substr(start, end - start));
      if (lowered.starts_with(token)) return true;
    }
    // Past the last token, start becomes size() + 1, which ends the loop.
    start = end + 1;
  }
  return false;
}

std::u16string MenuCaption(std::u16string_view key, std::u16string_view fallback) {
  std::u16string text = Language::Instance()->FindText(key);
  return text.empty() ? std::u16string(fallback) : text;
}
