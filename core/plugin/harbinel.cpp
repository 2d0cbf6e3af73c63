/*
 * Implements the core object the host gets from CreateInstance and the plain command list it hands
 * back. Initialize must run first: it loads the configuration document that every command is built
 * with. GetCommandList then makes the commands, gives the page indicator to About and
 * PageProcessor, and fills a new list with them. Only Initialize takes the object lock.
 */
#include "core/plugin/harbinel.h"

#include <exception>

#include "core/links/xml_setting.h"
#include "core/plugin/cmd_about.h"
#include "core/plugin/cmd_help.h"
#include "core/plugin/cmd_page_indicator.h"
#include "core/plugin/cmd_page_processor.h"
#include "core/plugin/cmd_turn_off.h"
#include "core/support/language.h"
#include "core/support/split_path.h"

using quorvia::ComPtr;

Harbinel::Harbinel() = default;

Harbinel::~Harbinel() = default;

HRESULT Harbinel::Initialize(BSTR path) {
  SyncObject lock(static_cast<CriticalSection*>(this));
  if (path == nullptr || SysStringLen(path) == 0) return E_FAIL;
  const std::u16string host_path(quorvia::BstrView(path));

  if (config) retired.push_back(std::move(config));
  config = std::make_unique<CXmlSetting>(host_path);
  try {
    // The result is ignored: a missing or invalid document leaves an empty
    // configuration.
    config->LoadDocument();
  } catch (const std::exception&) {
    // A bad pattern in the document: the document is not used at all,
    // exactly as if it were missing, and nothing leaves the library.
    config = std::make_unique<CXmlSetting>(host_path);
  }

  PathParts parts;
  if (SplitPath(host_path, &parts)) {
    // The language documents are looked up in the host library's folder, drive plus directory.
    Language::SetBaseFolder(parts.drive + parts.directory);
  }
  // Creates the language table now, after the base folder is set.
  Language::Instance();
  return S_OK;
}

HRESULT Harbinel::GetCommandList(ICommandList** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  auto list = quorvia::MakeComObject<CommandList>();
  if (!list || FAILED(list->QueryInterface(out)) || *out == nullptr) return E_FAIL;
  if (!config) {
    // Never initialised: the caller gets no list to leak.
    (*out)->Release();
    *out = nullptr;
    return E_FAIL;
  }

  CXmlSetting* document = config.get();
  commands.push_back(new CmdHelp(document));
  commands.push_back(new CmdTurnOFF(document));
  // The indicator is made before About and PageProcessor, which keep its pointer.
  auto* indicator = new CmdPageIndicator(document);
  commands.push_back(indicator);
  commands.push_back(new CmdAbout(document, indicator));
  commands.push_back(new CmdPageProcessor(document, indicator));

  for (CommandI* command : commands) {
    if (command != nullptr) (*out)->Add(command);
  }
  return S_OK;
}

CommandList::~CommandList() = default;

std::int32_t CommandList::Count() { return static_cast<std::int32_t>(commands.size()); }

// The index is unsigned, so the single bound check covers every out-of-range value.
CommandI* CommandList::Item(std::uint32_t index) { return index < commands.size() ? commands[index] : nullptr; }

void CommandList::Add(CommandI* command) {
  if (command != nullptr) commands.push_back(command);
}

extern "C" QUORVIA_EXPORT std::int32_t CreateInstance(IHarbinel** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  auto object = quorvia::MakeComObject<Harbinel>();
  if (!object) return 0;
  // QueryInterface gives the caller its reference; on any failure the result is 0 and *out keeps
  // the null set above.
  return SUCCEEDED(object->QueryInterface(out)) && *out != nullptr ? 1 : 0;
}
