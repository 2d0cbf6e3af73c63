// What several fuzz targets share: a folder of the process's own, and a
// settings store in it ($QUORVIA_HOME), made once.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quorvia_fuzz {

// A new folder under /tmp, made on the first call and removed when the
// process exits; also $QUORVIA_HOME, so that the settings store lives there.
inline const std::string& Folder() {
  static const std::string folder = [] {
    // The path stays in a buffer of its own, which outlives every object
    // that the exit handler could otherwise find destroyed.
    static char path[] = "/tmp/quorvia-fuzz-XXXXXX";
    if (::mkdtemp(path) == nullptr) std::abort();
    ::setenv("QUORVIA_HOME", path, 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    });
    return std::string(path);
  }();
  return folder;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace quorvia_fuzz
