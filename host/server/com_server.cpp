/*
 * Exports the in-process COM server entry points for the hook class. DllGetClassObject hands out
 * one class factory, created on first request under a mutex, and ReleaseClassFactory drops it.
 * Registration runs the registry script stored as resource 101, with %MODULE% replaced by the host
 * path, registers the type library, and then tries to have the browser show the toolbar by
 * spawning it. Unregistration runs the same script in reverse and deletes the type library key.
 */
#include "host/server/com_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "host/context/host_globals.h"
#include "host/hook/hook.h"
#include "host/server/hook_ids.h"
#include "host/server/registrar.h"
#include "platform/com/object.h"
#include "platform/module/module.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"

extern char** environ;

namespace {

// How long the browser may take to show the toolbar at registration.
constexpr int kShowToolbarTimeoutMs = 10000;

using HookFactory = quorvia::ClassFactory<HookC, true>;

// Holds the one reference the module owns; it is created and cleared only under g_factoryMutex.
quorvia::ComObjectImpl<HookFactory, false>* g_factory = nullptr;
// Browser windows on several threads may ask for the factory at once.
std::mutex g_factoryMutex;

std::string& BrowserProgram() {
  // A function-local static is constructed on first use, so a path set before registration is
  // there whatever the order of static initialization.
  static std::string program;
  return program;
}

std::string ResourceText(int id, const char16_t* type) {
  HMODULE self = quorvia::ThisModule();
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return {};
  // Resource data has no terminator, so its length comes from SizeofResource.
  const char* data = static_cast<const char*>(LockResource(LoadResource(self, found)));
  return data == nullptr ? std::string() : std::string(data, SizeofResource(self, found));
}

RegistrarReplacements Replacements() { return {{"MODULE", HostPath()}}; }

std::u16string TypeLibKey() { return u"TypeLib\\" + quorvia::Utf8ToUtf16(kLibidText); }

HRESULT RegisterTypeLibrary() {
  // Registration fails with E_FAIL when the module carries no TYPELIB resource 1.
  if (ResourceText(1, u"TYPELIB").empty()) return E_FAIL;
  std::string script = "HKCR { NoRemove TypeLib { ForceRemove " + std::string(kLibidText) +
                       " { 1.0 = s 'Quorvia 1.0 Type Library' { FLAGS = s '0' 0 { win32 = s '%MODULE%' } "
                       "HELPDIR = s '" + HostFolder() + "' } } } }";
  return RegisterScript(script, Replacements());
}

// Runs "<browser> show-bar <class>" and waits a while; any failure is
// quiet: the toolbar is then shown the next time the user opens a window.
void ShowToolbarOnce() {
  // Uses the path set through SetBrowserProgramForRegistration, or quorvia-browser in the host
  // folder when none was set.
  std::string program = BrowserProgram().empty() ? HostFolder() + "/quorvia-browser" : BrowserProgram();
  if (access(program.c_str(), X_OK) != 0) return;
  std::string clsid = kHookClsidText;
  char* argv[] = {program.data(), const_cast<char*>("show-bar"), clsid.data(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // The child's stdout goes to /dev/null; its stderr is left as inherited.
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return;
  // Polls every 10 ms, so there are up to 1000 checks within the 10000 ms limit.
  for (int waited = 0; waited < kShowToolbarTimeoutMs; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // After the timeout the child is killed and then reaped, so no zombie process remains.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

void SetBrowserProgramForRegistration(const std::string& path) { BrowserProgram() = path; }

void ReleaseClassFactory() {
  const std::lock_guard<std::mutex> lock(g_factoryMutex);
  if (g_factory != nullptr) {
    // Releases only the module's reference; callers still holding the factory keep it alive.
    g_factory->Release();
    g_factory = nullptr;
  }
}

extern "C" QUORVIA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  // *out is cleared first, so every failure below leaves it null.
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_IEHook) return CLASS_E_CLASSNOTAVAILABLE;
  const std::lock_guard<std::mutex> lock(g_factoryMutex);
  if (g_factory == nullptr) {
    // Kept for the library's life without holding the library's lock.
    auto factory = quorvia::MakeComObject<HookFactory, false>();
    if (!factory) return E_OUTOFMEMORY;
    g_factory = factory.Detach();
  }
  // QueryInterface adds the reference the caller then owns.
  return g_factory->QueryInterface(iid, out);
}

extern "C" QUORVIA_EXPORT HRESULT DllCanUnloadNow() {
  // S_OK only when the library's lock count is zero.
  return quorvia::LibraryLock::GetLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" QUORVIA_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = RegisterScript(ResourceText(101, u"REGISTRY"), Replacements());
  if (SUCCEEDED(hr)) hr = RegisterTypeLibrary();
  // Runs whatever the registration result, and its own outcome is not reported.
  ShowToolbarOnce();
  return hr;
}

extern "C" QUORVIA_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = UnregisterScript(ResourceText(101, u"REGISTRY"), Replacements());
  // The deletion's result is ignored; only the script's HRESULT is returned.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, TypeLibKey().c_str());
  return hr;
}
