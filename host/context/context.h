// The toolbar context: the meeting point of one toolbar. It creates the
// band window, loads the product's commands from the core library, loads
// the plug-ins of the host folder, registers the built-in commands, has the
// layout document turned into controls, and answers command look-ups by
// name (plug-ins first).
//
// ToolBandContextC is the framework's part; ContextC adds the core library
// and the product's values. Virtual operations are in slot order.
#pragma once

#include <string>
#include <vector>

#include "core/plugin/harbinel_interfaces.h"
#include "framework/command_container.h"
#include "framework/command_set.h"
#include "platform/com/desk_band.h"
#include "platform/com/web_browser.h"

class CWnd;
class PlugInC;
class ToolBandI;
class ToolBandReflectionC;

class ToolBandContextC : public CommandContainerI {
 public:
  // owner: the desk band object that holds the context (not owned).
  explicit ToolBandContextC(void* owner);
  // Deletes the plug-ins still listed (normally Close has unloaded them
  // already), deletes every command of the set, releases the browser.
  ~ToolBandContextC() override;                                          // slot 0
  ToolBandContextC(const ToolBandContextC&) = delete;
  ToolBandContextC& operator=(const ToolBandContextC&) = delete;

  CommandI* FindCommand(const char* name) override;                     // slot 1
  std::string GetLayoutUrl() override = 0;                              // slot 2
  void GetLayoutStore(HKEY* root, const char** subkey, const char** value_name) override = 0;  // slot 3
  const char* GetBandClsid() override = 0;                              // slot 4
  // The browser quits: plug-ins shut down, the band emptied, the plug-ins
  // unloaded.
  virtual void Close();                                                 // slot 5
  virtual void OnCreate();                                              // slot 6
  virtual void OnLayoutLoaded();                                        // slot 7

  void SetBrowser(IWebBrowser2* browser);
  void SetFrameWindow(HWND window) { frame_window_ = window; }
  // Creates the band and fills it; the band window, or null (no host
  // folder, no band, or a layout that could not be handled).
  CWnd* Create(ToolBandReflectionC* reflection, IInputObject* input_object, IInputObjectSite* site);
  ToolBandI* GetBand() const { return band_; }
  IWebBrowser2* GetBrowser() const { return browser_; }
  HWND GetFrameWindow() const { return frame_window_; }
  const std::vector<PlugInC*>& GetPlugIns() const { return *plugins_; }

  // Attaches the command to this context and adds it to the set (a name
  // taken already keeps the first command).
  void RegisterCommand(CommandI* command);
  bool EnumeratePlugins(const std::string& folder);
  bool AddBuiltinCommands();

 protected:
  // Field order follows the context's record.
  IWebBrowser2* browser_ = nullptr;  // counted
  HWND frame_window_ = nullptr;
  void* owner_;
  ToolBandI* band_ = nullptr;
  CommandSetC commands_;
  std::vector<PlugInC*>* plugins_;
};

class ContextC : public ToolBandContextC {
 public:
  explicit ContextC(void* owner);
  // Releases the core, then as ToolBandContextC.
  ~ContextC() override;

  std::string GetLayoutUrl() override;
  void GetLayoutStore(HKEY* root, const char** subkey, const char** value_name) override;
  const char* GetBandClsid() override;
  // Loads the core and registers its commands.
  void OnCreate() override;
  // Brings the product menu's items up to date (their captions from the
  // language table).
  void OnLayoutLoaded() override;

  IHarbinel* GetCore() const { return core_; }

 private:
  IHarbinel* core_ = nullptr;  // counted
};
