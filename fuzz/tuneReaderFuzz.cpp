// Fuzzes the tune readers: the kind check, the current and legacy forms, and that what loads
// writes back to a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tune/tuneFile.h"

namespace {
std::unique_ptr<Tune> first = std::make_unique<Tune>();
std::unique_ptr<Tune> second = std::make_unique<Tune>();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes handed over: a copy on the heap lets AddressSanitizer see any overread.
  const std::vector<uint8_t> bytes(data, data + size);
  readTuneImage(bytes.data(), bytes.size(), "fuzz.zav", *first);
  checkTuneKind(bytes.data(), bytes.size(), "fuzz.hsc");

  // The same bytes behind the magic, so that most inputs reach the readers.
  std::vector<uint8_t> withMagic(tuneMagic.begin(), tuneMagic.end());
  withMagic.insert(withMagic.end(), data, data + size);
  const FileResult result = readTuneImage(withMagic.data(), withMagic.size(), "fuzz.zav", *first);
  if (!result.ok) return 0;

  // Writing normalises: an item with an octave but no note, say, is stored as a bare channel
  // byte and read back as nothing. After two rounds, write and read must agree exactly.
  std::vector<uint8_t> written = writeCurrentTune(*first);
  if (!readCurrentTune(written.data(), written.size(), *second).ok) std::abort();
  written = writeCurrentTune(*second);
  if (!readCurrentTune(written.data(), written.size(), *second).ok) std::abort();
  if (writeCurrentTune(*second) != written) std::abort();
  std::vector<uint8_t> legacy;
  if (writeLegacyTune(*first, legacy) &&
      !readLegacyTune(legacy.data(), legacy.size(), *second).ok) {
    std::abort();
  }
  return 0;
}
