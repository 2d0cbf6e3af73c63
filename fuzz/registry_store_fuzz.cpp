// The settings store's file: any bytes as the file under a process that
// has it open, then read, listed and written through the registry calls as
// the toolbar does. A file that is no store must be refused with an error
// code, never crash or be taken for a store.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/registry/registry_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvia_fuzz::WriteFile(quorvia_fuzz::Folder() + "/registry.db", quorvia_fuzz::Bytes(data, size));
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvia\\Harbinel", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    char value[256];
    DWORD type = 0;
    DWORD length = sizeof value;
    RegQueryValueExA(key, "Language", nullptr, &type, reinterpret_cast<BYTE*>(value), &length);
    const char text[] = "English";
    RegSetValueExA(key, "Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
  }
  char16_t name[256];
  for (DWORD index = 0; index < 8; ++index) {
    DWORD length = 256;
    if (RegEnumKeyExW(HKEY_CURRENT_USER, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
  }
  HKEY created = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvia\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                      nullptr) == ERROR_SUCCESS) {
    RegCloseKey(created);
  }
  return 0;
}
