// One plug-in library of the host folder: a library that exports
// CreateCommandSet (and DeleteCommandSet) and contributes its commands.
#pragma once

#include <string>

#include "framework/command_set.h"
#include "platform/com/web_browser.h"
#include "platform/module/module.h"

class ToolBandI;

// The plug-in exports, called with the caller removing the arguments.
using CreateCommandSetFn = CommandSetI* (*)(HWND frame_window, IWebBrowser2* browser, ToolBandI* band);
using DeleteCommandSetFn = void (*)(CommandSetI* set);

class PlugInC {
 public:
  PlugInC() = default;
  // Hands the set back to its library (DeleteCommandSet, when exported),
  // then unloads the library.
  virtual ~PlugInC();
  PlugInC(const PlugInC&) = delete;
  PlugInC& operator=(const PlugInC&) = delete;

  // Loads the library by its full path and asks it for its command set.
  // False when it cannot be loaded, lacks CreateCommandSet or declines.
  bool Load(const std::string& path, HWND frame_window, IWebBrowser2* browser, ToolBandI* band);

  CommandSetI* GetCommandSet() const { return set_; }
  const std::string& GetPath() const { return path_; }

 private:
  std::string path_;
  HMODULE module_ = nullptr;
  CommandSetI* set_ = nullptr;
};
