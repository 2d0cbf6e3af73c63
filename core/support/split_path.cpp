/*
 * Splits a path at its last "/" into directory and file, and the file at its last "." into name
 * and extension. It writes the parts only after every length check passes, so on failure the
 * output is left as it was.
 */
#include "core/support/split_path.h"

namespace {

constexpr std::size_t kMaxPart = 255;

}  // namespace

bool SplitPath(std::u16string_view path, PathParts* parts) {
  if (path.empty() || parts == nullptr) {
    return false;
  }
  // Only "/" separates folders: "/a/b/c.tar.gz" gives "/a/b/", "c.tar" and ".gz", and ".profile"
  // gives an empty name with extension ".profile".
  const std::size_t slash = path.rfind(u'/');
  const std::size_t name_start = slash == std::u16string_view::npos ? 0 : slash + 1;
  std::u16string_view directory = path.substr(0, name_start);
  std::u16string_view file = path.substr(name_start);
  const std::size_t dot = file.rfind(u'.');
  std::u16string_view name = dot == std::u16string_view::npos ? file : file.substr(0, dot);
  std::u16string_view extension = dot == std::u16string_view::npos ? std::u16string_view() : file.substr(dot);
  if (directory.size() > kMaxPart || name.size() > kMaxPart || extension.size() > kMaxPart) {
    return false;
  }
  parts->drive.clear();
  parts->directory = directory;
  parts->name = name;
  parts->extension = extension;
  return true;
}
