// A picture of a browser window as a user sees it: the toolbars (the
// rebar, drawn by the window system) above the page (drawn by Chromium).
#pragma once

#include <string>

#include "browser/browser_window.h"

// Writes the PNG to path. False with a reason when the window has no
// Chromium engine, Chromium draws nothing, or the file cannot be written.
bool WriteScreenshot(const BrowserWindow& window, const std::string& path, std::string* error);
