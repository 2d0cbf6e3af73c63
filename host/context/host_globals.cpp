/*
 * Keeps the host library's path and folder in function-local statics that are created on first
 * use, and resolves the core library's CreateInstance once per process. The status and the address
 * are atomics read without the lock. LookUpCreateInstance takes the mutex and rechecks the status
 * before loading anything. A failed load records its error in the loader and leaves the status
 * unknown, so later calls return at once without retrying.
 */
#include "host/context/host_globals.h"

#include <atomic>
#include <mutex>

#include "platform/module/module.h"
#include "platform/sync/last_error.h"

namespace {

std::string& PathValue() {
  static std::string path;
  return path;
}
std::string& FolderValue() {
  static std::string folder;
  return folder;
}
std::atomic<int> g_status{kCreateInstanceUnknown};
std::atomic<CreateInstanceFn> g_create_instance{nullptr};
// Toolbars on several threads may look the core library up at once; one
// loads it, the others find what it found.
std::mutex g_lookUpMutex;

// A load failure without a system error code is recorded as this.
constexpr DWORD kUnknownLoadError = 0x20000000;

}  // namespace

const std::string& HostPath() { return PathValue(); }
const std::string& HostFolder() { return FolderValue(); }

void SetHostPath(const std::string& path) {
  PathValue() = path;
  // For example, "a/b/host.dll" gives the folder "a/b", and "host.dll" gives an empty folder.
  std::size_t slash = path.rfind('/');
  FolderValue() = slash == std::string::npos ? std::string() : path.substr(0, slash);
}

CoreLibraryLoader::~CoreLibraryLoader() {
  if (owns && module != nullptr) FreeLibrary(module);
}

CoreLibraryLoader& CoreLoader() {
  static CoreLibraryLoader loader;
  return loader;
}

int CreateInstanceStatus() { return g_status; }
CreateInstanceFn CreateInstanceAddress() { return g_create_instance; }

void LookUpCreateInstance() {
  const std::lock_guard<std::mutex> lock(g_lookUpMutex);
  if (g_status.load() != kCreateInstanceUnknown) return;
  CoreLibraryLoader& loader = CoreLoader();
  if (loader.module == nullptr && !loader.file_name.empty() && loader.load_error == 0) {
    loader.module = LoadLibraryW(loader.file_name.c_str());
    if (loader.module == nullptr) {
      DWORD error = GetLastError();
      // A zero error code is replaced so that the load_error check above still blocks retries.
      loader.load_error = error != 0 ? error : kUnknownLoadError;
    }
  }
  if (loader.module == nullptr) return;
  // The address is stored before the status, so a thread that reads kCreateInstanceFound also sees
  // the address.
  g_create_instance = reinterpret_cast<CreateInstanceFn>(GetProcAddress(loader.module, "CreateInstance"));
  g_status = g_create_instance != nullptr ? kCreateInstanceFound : kCreateInstanceMissing;
}
