/*
 * Builds a map from addresses to saved files out of a folder's manifest, and answers exact lookups
 * against it. Load must run before Find. A failed Load keeps the entries from the lines read
 * before the bad one.
 */
#include "browser/page_archive.h"

#include <fstream>
#include <sstream>

#include "platform/text/convert.h"

bool PageArchive::Load(const std::string& folder, std::string* error) {
  const std::string manifest = folder + "/manifest.txt";
  std::ifstream in(manifest);
  if (!in) {
    *error = "cannot read the archive's manifest " + manifest;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Drops a trailing carriage return so that manifests with Windows line endings parse the same
    // way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::size_t end = line.find_first_of(" \t", start);
    std::size_t file = end == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", end);
    if (file == std::string::npos) {
      *error = manifest + ":" + std::to_string(number) + ": expected an address and a file";
      return false;
    }
    std::string path = line.substr(file);
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    // A repeated address keeps the last line's file. Absolute paths stay as listed; other paths
    // are joined to the folder, so "a.htm" in folder "saved" becomes "saved/a.htm".
    pages_[quorvia::Utf8ToUtf16(line.substr(start, end - start))] = path.front() == '/' ? path : folder + "/" + path;
  }
  return true;
}

std::string PageArchive::Find(const std::u16string& address) const {
  auto it = pages_.find(address);
  return it == pages_.end() ? std::string() : it->second;
}
