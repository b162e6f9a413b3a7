// Bounded, non-blocking reading of regular files.
#include "base/fileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {
ReadResult failure(ReadStatus status, int error) {
  ReadResult result;
  result.status = status;
  result.error = error;
  return result;
}

ReadResult notRegular(const struct stat& info) {
  return failure(ReadStatus::notRegular, S_ISDIR(info.st_mode) ? EISDIR : 0);
}

// Reads until the end or until more than limit bytes came: one byte past the bound tells a file
// that is longer than allowed from one that fills it exactly.
ReadResult readAll(int fd, std::vector<uint8_t>& bytes, size_t limit, size_t sizeHint) {
  constexpr size_t pieceBytes = 65536;
  bytes.clear();
  if (sizeHint > 0) bytes.reserve(std::min(sizeHint, limit) + 1);
  for (;;) {
    const size_t have = bytes.size();
    const size_t room = limit - std::min(limit, have) + 1;
    const size_t wanted = std::min(pieceBytes, room);
    bytes.resize(have + wanted);
    const ssize_t got = ::read(fd, bytes.data() + have, wanted);
    if (got < 0 && errno == EINTR) {
      bytes.resize(have);
      continue;
    }
    if (got < 0) {
      const int error = errno;
      bytes.clear();
      return failure(ReadStatus::failed, error);
    }
    bytes.resize(have + static_cast<size_t>(got));
    if (bytes.size() > limit) {
      bytes.resize(limit);
      ReadResult result = failure(ReadStatus::tooLarge, 0);
      result.limit = limit;
      return result;
    }
    if (got == 0) return {};
  }
}
}  // namespace

int openRegularFile(const std::string& path, ReadResult& result) {
  // Refused before the open where possible: opening some devices has effects of its own.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    result = notRegular(info);
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    result = failure(error == ENOENT ? ReadStatus::missing : ReadStatus::failed, error);
    return -1;
  }
  // Checked again on what was opened: the name may have changed hands since the stat.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    result = S_ISREG(info.st_mode) ? failure(ReadStatus::failed, error) : notRegular(info);
    ::close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd);
    result = failure(ReadStatus::failed, error);
    return -1;
  }
  result = {};
  return fd;
}

ReadResult readRegularFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit) {
  bytes.clear();
  ReadResult result;
  const int fd = openRegularFile(path, result);
  if (fd < 0) return result;
  // The size is only a hint for one allocation; the reads decide what the file holds.
  struct stat info {};
  const size_t hint = fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size)
                                                                 : 0;
  result = readAll(fd, bytes, limit, hint);
  ::close(fd);
  return result;
}

std::string byteCountText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

bool hasExtension(std::string_view path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  const std::string_view tail = path.substr(path.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

const char* notRegularFileReason(bool folder) {
  return folder ? "is a folder" : "not a regular file";
}

std::string readFailureReason(const ReadResult& result) {
  switch (result.status) {
    case ReadStatus::ok: return {};
    case ReadStatus::notRegular:
      return notRegularFileReason(result.error == EISDIR);
    case ReadStatus::tooLarge: return "larger than " + byteCountText(result.limit);
    case ReadStatus::missing:
    case ReadStatus::failed: return std::strerror(result.error);
  }
  return {};
}
