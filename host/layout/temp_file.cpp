/*
 * Creates a temporary file in the user's temporary folder, keeps its descriptor open, and deletes
 * the file when the object goes. The constructor walks counter values until exclusive creation
 * succeeds. Write and ReadAll then work through that descriptor with positional I/O, so the XML
 * parser can use the file by name while these reads and writes stay tied to the file that was
 * created.
 */
#include "host/layout/temp_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/module/temp_folder.h"
#include "platform/text/convert.h"
#include "platform/ui/window.h"

namespace {

// Counters 0 through 99998 are tried, formatted with %05d, giving names such as
// tmp00042.<thread>.xml.
constexpr int kNameCount = 99999;

// The user's temporary folder in its long form, ending in "/"; empty when
// it cannot be found.
std::string TempFolder() {
  WCHAR buffer[4096];
  DWORD length = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  // GetTempPathW returns the needed size when the buffer is too small, so a length at or above the
  // buffer size is a failure rather than a truncated path.
  if (length == 0 || length >= std::size(buffer)) {
    return {};
  }
  WCHAR long_path[4096];
  DWORD long_length = GetLongPathNameW(buffer, long_path, static_cast<DWORD>(std::size(long_path)));
  // Same size check for GetLongPathNameW, which also returns the needed size when the buffer is
  // short.
  if (long_length == 0 || long_length >= std::size(long_path)) {
    return {};
  }
  return quorvia::Utf16ToUtf8(std::u16string_view(long_path, long_length));
}

}  // namespace

TempFile::TempFile(const std::string& extension) {
  std::string folder = TempFolder();
  if (folder.empty()) {
    return;
  }
  // Putting the thread identifier in the name keeps threads from competing for the same counter
  // values.
  unsigned long thread = static_cast<unsigned long>(GetCurrentThreadId());
  for (int i = 0; i < kNameCount; ++i) {
    char name[64];
    if (extension.empty()) {
      std::snprintf(name, sizeof name, "tmp%05d.%lu", i, thread);
    } else {
      std::snprintf(name, sizeof name, "tmp%05d.%lu.%s", i, thread, extension.c_str());
    }
    std::string path = folder + name;
    // O_EXCL fails on any name that already exists, O_NOFOLLOW refuses a symbolic link at the
    // name, and mode 0600 limits the new file to its owner.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path_ = std::move(path);
      fd_ = fd;
      return;
    }
    // Only EEXIST moves on to the next counter; any other error ends the search with Valid()
    // false.
    if (errno != EEXIST) {
      return;  // the folder is not writable, or the disk full: no name helps
    }
  }
}

TempFile::~TempFile() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
}

bool TempFile::Write(const std::string& bytes) {
  // Truncating first means a shorter second Write leaves no old bytes behind.
  if (fd_ < 0 || ftruncate(fd_, 0) != 0) {
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool TempFile::ReadAll(std::string* bytes) {
  struct stat ours {};
  struct stat named {};
  // lstat does not follow links, so the name must be a regular file with the same device and inode
  // as the open descriptor.
  if (fd_ < 0 || fstat(fd_, &ours) != 0 || lstat(path_.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
      ours.st_dev != named.st_dev || ours.st_ino != named.st_ino) {
    return false;
  }
  std::string data;
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(fd_, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return false;
    }
    // Reading stops at end of file; bytes is only assigned after the whole read succeeds.
    if (n == 0) {
      break;
    }
    data.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  *bytes = std::move(data);
  return true;
}
