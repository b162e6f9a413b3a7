// Reading files whole, safely: only regular files are opened, the open never blocks (a named pipe
// would wait for a writer that never comes), every read is bounded, and a file longer than its
// bound is refused rather than cut short, so nothing ever works on part of a file unawares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ReadStatus {
  ok,
  missing,     // the file does not exist: the only failure after which creating it is safe
  notRegular,  // a folder, a named pipe, a device
  tooLarge,    // longer than the reader's bound
  failed,      // permission denied, an I/O error: error holds errno
};

struct ReadResult {
  ReadStatus status = ReadStatus::ok;
  int error = 0;     // errno for missing and failed; EISDIR for a folder
  size_t limit = 0;  // the bound a tooLarge file passed
  bool ok() const { return status == ReadStatus::ok; }
};

// Opens a regular file for reading: opened with O_NONBLOCK, checked with fstat, then switched back
// to blocking reads. -1 with the reason in result otherwise.
int openRegularFile(const std::string& path, ReadResult& result);

// The whole content of a regular file of at most limit bytes. A longer file gives tooLarge with its
// first limit bytes, for a caller that must tell what it was; on other failures bytes is empty.
ReadResult readRegularFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit);

// The reason in a few words: the system's text for errno ("Permission denied"), "is a folder",
// "not a regular file", "larger than 64 MiB".
std::string readFailureReason(const ReadResult& result);
// Why a path that names no regular file is refused, for readers and writers alike.
const char* notRegularFileReason(bool folder);
// "1536 bytes", "64 KiB", "64 MiB": the largest whole unit.
std::string byteCountText(size_t bytes);

// Whether path ends in extension (given in capitals, ".BNK"), in any letter case.
bool hasExtension(std::string_view path, std::string_view extension);
