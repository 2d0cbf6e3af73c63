// The application object of a library: one static object per library that
// is started once the library has loaded and stopped before it unloads.
//
//   static CMyApp theApp;                  // CMyApp derives from CWinApp
//   static CWinAppRunner theRunner(theApp); // defined right after it
//
// The runner, built after the application object in the same file, calls
// InitInstance when the library's static objects have been built and
// ExitInstance when they are being destroyed, before the application
// object itself goes.
#pragma once

#include "platform/com/types.h"

class CWinApp {
 public:
  explicit CWinApp(const char16_t* app_name = nullptr) : m_pszAppName(app_name) {}
  virtual ~CWinApp() = default;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The standard start-up and shut-down do nothing.
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }

  const char16_t* m_pszAppName;
};

class CWinAppRunner {
 public:
  explicit CWinAppRunner(CWinApp& app) : app_(app) { app_.InitInstance(); }
  ~CWinAppRunner() { app_.ExitInstance(); }
  CWinAppRunner(const CWinAppRunner&) = delete;
  CWinAppRunner& operator=(const CWinAppRunner&) = delete;

 private:
  CWinApp& app_;
};
