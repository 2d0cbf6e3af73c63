// The host library as an in-process COM server: its four exports, the
// cached class factory of the hook, and the application object that loads
// the core library when the host library starts.
#pragma once

#include <string>

#include "platform/api.h"
#include "platform/com/guid.h"
#include "platform/com/types.h"

extern "C" {
// The hook's class factory (created once and kept) queried for iid;
// CLASS_E_CLASSNOTAVAILABLE for another class, E_POINTER for a null out.
QUORVIA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
// S_OK when no hook, factory lock or other object of the library lives.
QUORVIA_EXPORT HRESULT DllCanUnloadNow();
// Applies the registration script (resource 101) and registers the type
// library; then asks the browser, when it can be started, to show the
// toolbar. The registration's result.
QUORVIA_EXPORT HRESULT DllRegisterServer();
// The script taken back out and the type library unregistered.
QUORVIA_EXPORT HRESULT DllUnregisterServer();
}

// The browser program asked to show the toolbar (beside the host library);
// a test may point elsewhere. Empty: the program beside the library.
void SetBrowserProgramForRegistration(const std::string& path);

// Lets go of the cached class factory (the library is shutting down).
void ReleaseClassFactory();
