// The resource compiler's input: the resource list, then a NUL byte, then
// the version description that a VERSION line of the list may name
// ("version.txt"; "data.bin" holds a few bytes for other lines). The
// compiler must end with its output or a message, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

int quorvia_resource_compiler_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = quorvia_fuzz::Folder();
  const std::string_view input = quorvia_fuzz::Bytes(data, size);
  const std::size_t cut = input.find('\0');
  quorvia_fuzz::WriteFile(folder + "/list.txt", input.substr(0, cut));
  quorvia_fuzz::WriteFile(folder + "/version.txt", cut == std::string_view::npos ? "" : input.substr(cut + 1));
  quorvia_fuzz::WriteFile(folder + "/data.bin", std::string_view("GIF89a\0\1\2", 9));
  std::string program = "quorvia-resource-compiler";
  std::string list = folder + "/list.txt";
  std::string output = folder + "/out.cpp";
  char* argv[] = {program.data(), list.data(), output.data(), nullptr};
  quorvia_resource_compiler_main(3, argv);
  return 0;
}
