// Saving that never destroys what was there: the bytes go to a temporary file beside the target,
// which replaces the target only after every byte was written and flushed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();  // discards the temporary file unless commit succeeded

  // Creates the temporary file in the target's directory.
  bool open(const std::string& targetPath);
  bool write(const void* data, size_t size);
  // Seeks within what was written so far, for headers patched at the end.
  bool writeAt(uint64_t offset, const void* data, size_t size);
  // After a failed write: cuts the temporary file back to size bytes and lets writing go on, for
  // a file that keeps what fitted (a recording on a full disk).
  bool truncateTo(uint64_t size);
  // Flushes, syncs and renames over the target. False leaves the target untouched.
  bool commit();
  void discard();

 private:
  std::string targetPath_;
  std::string tempPath_;
  int fd_ = -1;
  bool failed_ = false;
};

// The whole image in one call; false (and the target untouched) on any failure.
bool writeFileAtomically(const std::string& path, const void* data, size_t size);
