/*
 * Runs one toolbar's start-up and shutdown. Create checks the host folder, makes the band, then
 * calls OnCreate, loads the plug-ins, adds the built-in commands and loads the layout, in that
 * order, so the command set is filled before the layout is loaded with this context. FindCommand
 * asks the plug-in sets first and the context's own set last. Close shuts the plug-in sets down,
 * empties the band and unloads the plug-ins. ContextC fills in OnCreate by registering the core
 * library's commands, and OnLayoutLoaded by refreshing the items of a lone menu.
 */
#include "host/context/context.h"

#include "framework/nop_command.h"
#include "framework/toolbar_layout_command.h"
#include "host/band/tool_band.h"
#include "host/context/host_globals.h"
#include "host/context/plugin.h"
#include "host/controls/control.h"
#include "host/layout/layout_loader.h"
#include "host/server/hook_ids.h"
#include "platform/module/find_file.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"

ToolBandContextC::ToolBandContextC(void* owner) : owner_(owner), plugins_(new std::vector<PlugInC*>()) {}

ToolBandContextC::~ToolBandContextC() {
  // Plug-ins still listed (the browser went without quitting) would leak
  // with their libraries: they go here, after the band's windows are gone.
  for (PlugInC* plugin : *plugins_) delete plugin;
  delete plugins_;
  plugins_ = nullptr;
  if (browser_ != nullptr) {
    browser_->Release();
    browser_ = nullptr;
  }
}

void ToolBandContextC::SetBrowser(IWebBrowser2* browser) {
  // Taking the new reference before releasing the old one means that passing the pointer already
  // held can never drop its count to zero; the early return skips the pair altogether.
  if (browser == browser_) return;
  if (browser != nullptr) browser->AddRef();
  if (browser_ != nullptr) browser_->Release();
  browser_ = browser;
}

CommandI* ToolBandContextC::FindCommand(const char* name) {
  if (name == nullptr) return nullptr;
  // Plug-ins are inserted at the front when they load, so when two sets share a name, the library
  // found last by the folder search answers.
  for (PlugInC* plugin : *plugins_) {
    if (CommandSetI* set = plugin->GetCommandSet()) {
      if (CommandI* command = set->FindCommand(name)) return command;
    }
  }
  return commands_.FindCommand(name);
}

void ToolBandContextC::Close() {
  // Sets are shut down while their libraries are still loaded. The band is emptied before the
  // plug-ins are deleted, because its controls can hold commands that FindCommand took from
  // plug-in sets.
  for (PlugInC* plugin : *plugins_) {
    if (CommandSetI* set = plugin->GetCommandSet()) set->Shutdown();
  }
  if (band_ != nullptr) {
    band_->GetControls()->RemoveAllControls();
    band_ = nullptr;
  }
  for (PlugInC* plugin : *plugins_) delete plugin;
  plugins_->clear();
}

void ToolBandContextC::OnCreate() {}
void ToolBandContextC::OnLayoutLoaded() {}

CWnd* ToolBandContextC::Create(ToolBandReflectionC* reflection, IInputObject* input_object, IInputObjectSite* site) {
  // An empty folder means the host path had no "/", and no band is made.
  if (HostFolder().empty()) return nullptr;
  band_ = CreateToolBand(browser_, input_object, site, reflection);
  if (band_ == nullptr) return nullptr;
  OnCreate();
  EnumeratePlugins(HostFolder());
  AddBuiltinCommands();
  if (LoadLayout(ToolBandOf(band_), this)) {
    OnLayoutLoaded();
    return band_->GetBandWindow();
  }
  // A layout that fails may already have added controls; they are removed and the band pointer is
  // dropped, so a later Close finds nothing to empty.
  band_->GetControls()->RemoveAllControls();
  band_ = nullptr;
  return nullptr;
}

void ToolBandContextC::RegisterCommand(CommandI* command) {
  auto* shared = static_cast<CommandC*>(command);
  // Each registered command is tied to this context's browser and frame window before it joins the
  // set.
  shared->Attach(this, browser_, frame_window_);
  std::string name = shared->GetName();
  commands_.AddCommand(shared);
  if (commands_.FindCommand(name) != command) {
    // The name was taken: the set keeps the first command and this one
    // stays with nobody, so it goes now.
    delete command;
  }
}

bool ToolBandContextC::EnumeratePlugins(const std::string& folder) {
  WIN32_FIND_DATAW data{};
  std::u16string pattern = quorvia::Utf8ToUtf16(folder + "/*.dll");
  HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  // A missing folder or a folder without DLLs is not a failure: nothing is loaded and the result
  // is still true.
  if (search == INVALID_HANDLE_VALUE) return true;
  do {
    std::string path = folder + "/" + quorvia::Utf16ToUtf8(data.cFileName);
    auto* plugin = new PlugInC();
    if (plugin->Load(path, frame_window_, browser_, band_)) {
      plugins_->insert(plugins_->begin(), plugin);
    } else {
      // The destructor frees a library that loaded but lacked CreateCommandSet or declined.
      delete plugin;
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return true;
}

bool ToolBandContextC::AddBuiltinCommands() {
  // The layout command is given band_, so built-ins can only be added after the band exists.
  commands_.AddCommand(new ToolbarLayoutCmdC(band_, this, frame_window_));
  commands_.AddCommand(new NopCmdC());
  return true;
}

// ------------------------------------------------------------- ContextC

ContextC::ContextC(void* owner) : ToolBandContextC(owner) {}

ContextC::~ContextC() {
  if (core_ != nullptr) {
    core_->Release();
    core_ = nullptr;
  }
}

std::string ContextC::GetLayoutUrl() { return "res://HarbCore.dll/ToolBandLayout.xml"; }

void ContextC::GetLayoutStore(HKEY* root, const char** subkey, const char** value_name) {
  *root = HKEY_CURRENT_USER;
  *subkey = "Software\\Quorvia\\Quorvia";
  *value_name = "DisabledCommands";
}

const char* ContextC::GetBandClsid() { return kHookClsidText; }

void ContextC::OnCreate() {
  if (CreateInstanceStatus() == kCreateInstanceUnknown) LookUpCreateInstance();
  // When CreateInstance is missing, returns zero or yields no core, the context has no core
  // commands, but Create still goes on to load the layout.
  if (CreateInstanceStatus() != kCreateInstanceFound || CreateInstanceAddress()(&core_) == 0 || core_ == nullptr) {
    return;
  }
  CComBSTR path(quorvia::Utf8ToUtf16(HostPath()));
  if (FAILED(core_->Initialize(path))) return;
  ICommandList* list = nullptr;
  if (FAILED(core_->GetCommandList(&list)) || list == nullptr) return;
  // A zero or negative count registers nothing; null items are skipped.
  std::int32_t count = list->Count();
  for (std::int32_t i = 0; i < count; ++i) {
    if (CommandI* command = list->Item(static_cast<std::uint32_t>(i))) RegisterCommand(command);
  }
  list->Release();
}

void ContextC::OnLayoutLoaded() {
  if (core_ == nullptr || band_ == nullptr) return;
  ControlList top;
  band_->GetControls()->ListControls(top);
  // Only a layout whose sole top-level control is a menu is refreshed; for example, a layout with
  // a menu and a button updates nothing.
  if (top.size() != 1 || top[0]->GetType() != TYPE_MENU) return;
  ControlList items;
  top[0]->GetChildren()->ListControls(items);
  for (ControlI* item : items) {
    if (CommandI* command = item->GetCommand()) command->Update();
  }
}
