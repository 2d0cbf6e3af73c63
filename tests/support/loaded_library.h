// Whether a library file is loaded in this process (without loading it).
#pragma once

#include <dlfcn.h>

#include <string>

namespace quorvia_test {

inline bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

}  // namespace quorvia_test
