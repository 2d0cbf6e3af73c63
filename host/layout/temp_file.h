// Temporary files for handing a document between the XML parser and the
// settings store.
//
// Names follow "tmp%05d.%d.%s" (counter, thread identifier, extension) in
// the user's temporary folder. Each file is created exclusively and never
// through a symbolic link: a name that exists already (or a link planted
// under it) is passed over for the next one. The file is removed when the
// object goes, on every path.
#pragma once

#include <string>

class TempFile {
 public:
  // Creates the first free file of the pattern; Valid() is false when all
  // 99999 names are taken, the folder cannot be found or the file cannot be
  // created.
  explicit TempFile(const std::string& extension);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Valid() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // Writes all bytes to the file from its start; false on any failure.
  bool Write(const std::string& bytes);
  // Reads the whole file through the descriptor made at creation, after
  // checking that the name still leads to that very file (someone else may
  // have replaced it while the XML parser wrote it by name).
  bool ReadAll(std::string* bytes);

 private:
  std::string path_;
  int fd_ = -1;
};
