// The host library's process-wide values: its own path and folder, and the
// loader of the core library with the core's resolved CreateInstance.
#pragma once

#include <string>

#include "core/plugin/harbinel_interfaces.h"
#include "platform/com/types.h"

// The host library's full path and its folder (the path up to its last
// "/", without it). The folder stays empty when the path has no "/"; then
// no context can create its band.
const std::string& HostPath();
const std::string& HostFolder();
void SetHostPath(const std::string& path);

// Loads the core library on demand, once per process.
struct CoreLibraryLoader {
  HMODULE module = nullptr;
  DWORD load_error = 0;  // 0 until a load fails; never retried
  bool owns = true;      // frees the library at process end
  std::u16string file_name = u"HarbCore.dll";
  ~CoreLibraryLoader();
};
CoreLibraryLoader& CoreLoader();

// The core's CreateInstance: 0 not looked up yet, 1 looked up and missing,
// 2 found.
inline constexpr int kCreateInstanceUnknown = 0;
inline constexpr int kCreateInstanceMissing = 1;
inline constexpr int kCreateInstanceFound = 2;
int CreateInstanceStatus();
CreateInstanceFn CreateInstanceAddress();
// Looks CreateInstance up through the loader (loading the core by its bare
// file name when needed).
void LookUpCreateInstance();
