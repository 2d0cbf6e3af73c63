// Splitting a path into its folder, file name and extension.
#pragma once

#include <string>
#include <string_view>

struct PathParts {
  std::u16string drive;      // always empty here: paths have no drive letter
  std::u16string directory;  // up to and including the last "/"; may be empty
  std::u16string name;       // the file name without its extension
  std::u16string extension;  // from the last "." of the file name on; may be empty
};

// False when a part would be longer than 255 characters (the limit the
// splitting has always had) or the path is empty.
bool SplitPath(std::u16string_view path, PathParts* parts);
