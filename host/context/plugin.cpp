#include "host/context/plugin.h"

PlugInC::~PlugInC() {
  if (set_ != nullptr && module_ != nullptr) {
    if (auto remove = reinterpret_cast<DeleteCommandSetFn>(GetProcAddress(module_, "DeleteCommandSet"))) {
      remove(set_);
    }
  }
  set_ = nullptr;
  if (module_ != nullptr) FreeLibrary(module_);
}

bool PlugInC::Load(const std::string& path, HWND frame_window, IWebBrowser2* browser, ToolBandI* band) {
  module_ = LoadLibraryA(path.c_str());
  if (module_ == nullptr) return false;
  auto create = reinterpret_cast<CreateCommandSetFn>(GetProcAddress(module_, "CreateCommandSet"));
  if (create == nullptr) return false;
  // A plug-in that throws instead of answering is left out, as one that
  // declines: the exception must not end the browser.
  try {
    set_ = create(frame_window, browser, band);
  } catch (...) {
    set_ = nullptr;
  }
  if (set_ == nullptr) return false;
  path_ = path;
  return true;
}
