// Temporary-file-and-rename saving.
#include "base/atomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

AtomicFileWriter::~AtomicFileWriter() {
  discard();
}

bool AtomicFileWriter::open(const std::string& targetPath) {
  discard();
  targetPath_ = targetPath;
  std::vector<char> name(targetPath.begin(), targetPath.end());
  const char suffix[] = ".tmpXXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  fd_ = mkstemp(name.data());
  if (fd_ < 0) return false;
  tempPath_ = name.data();
  failed_ = false;
  // mkstemp creates the file private; a saved file gets the ordinary permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  return true;
}

bool AtomicFileWriter::write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_ = true;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool AtomicFileWriter::writeAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  const off_t end = lseek(fd_, 0, SEEK_END);
  if (end < 0 || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    failed_ = true;
    return false;
  }
  const bool ok = write(data, size);
  if (lseek(fd_, end, SEEK_SET) < 0) failed_ = true;
  return ok && !failed_;
}

bool AtomicFileWriter::truncateTo(uint64_t size) {
  if (fd_ < 0) return false;
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
      lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
    failed_ = true;
    return false;
  }
  failed_ = false;
  return true;
}

bool AtomicFileWriter::commit() {
  if (fd_ < 0 || failed_) {
    discard();
    return false;
  }
  const bool synced = fsync(fd_) == 0;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed || std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
    std::remove(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  tempPath_.clear();
  return true;
}

void AtomicFileWriter::discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    std::remove(tempPath_.c_str());
    tempPath_.clear();
  }
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size) {
  AtomicFileWriter writer;
  return writer.open(path) && writer.write(data, size) && writer.commit();
}
