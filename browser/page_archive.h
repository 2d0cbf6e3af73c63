// An offline page archive: saved pages shown at the addresses they were
// saved from. The folder holds a manifest, "manifest.txt", with one line
// per page: the address, blanks, and the saved file's path relative to the
// folder. Blank lines and lines starting with "#" are skipped.
#pragma once

#include <map>
#include <string>

class PageArchive {
 public:
  // Reads the folder's manifest; false with a message naming the line when
  // it is missing or malformed.
  bool Load(const std::string& folder, std::string* error);

  // The saved file of an address (exactly as listed), or empty.
  std::string Find(const std::u16string& address) const;
  std::size_t size() const { return pages_.size(); }

 private:
  std::map<std::u16string, std::string> pages_;  // address -> file path
};
