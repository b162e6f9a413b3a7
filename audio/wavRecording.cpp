// WAV recording. The file is written beside its target and renamed over it when the recording ends,
// so an existing file is only replaced by a finished recording (or a cancelled one, on request).
// Frames are gathered in a buffer: the callback appends one frame at a time. A write that fails
// (a full disk) ends the recording there: the file keeps every frame written before it.
#include "audio/wavRecording.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/wavFile.h"
#include "audio/playerClock.h"
#include "base/atomicFile.h"
#include "replayer/replayer.h"
#include "tune/tune.h"

uint32_t recordedBytes = 0;

namespace {
constexpr size_t bufferBytes = 1 << 16;

std::unique_ptr<AtomicFileWriter> recordingFile;
std::vector<uint8_t> pending;
bool writeFailed = false;
uint32_t keptBytes = 0;  // sample data known to be in the file

void flushPending() {
  if (!pending.empty() && !writeFailed) {
    if (recordingFile->write(pending.data(), pending.size())) {
      keptBytes += static_cast<uint32_t>(pending.size());
    } else {
      // A partly written block is cut off, so the file ends on a whole frame.
      writeFailed = true;
      recordedBytes = keptBytes;
      recordingFile->truncateTo(wavHeaderSize + uint64_t{keptBytes});
    }
  }
  pending.clear();
}

void patchU32(uint64_t offset, uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  if (!recordingFile->writeAt(offset, bytes, 4)) writeFailed = true;
}
}  // namespace

bool startWavRecording(const std::string& path, std::string* reason) {
  auto file = std::make_unique<AtomicFileWriter>();
  // Both size fields 0 until the recording is finished: a cancelled recording keeps them so.
  auto header = makeWavHeader(outputRate, 0);
  std::fill(header.begin() + 4, header.begin() + 8, uint8_t{0});
  if (!file->open(path) || !file->write(header.data(), header.size())) {
    if (reason) *reason = file->failureReason();
    return false;
  }
  cancelWavRecording();
  recordingFile = std::move(file);
  recordedBytes = 0;
  keptBytes = 0;
  writeFailed = false;
  pending.clear();
  pending.reserve(bufferBytes);
  return true;
}

bool wavRecordingArmed() {
  return recordingFile != nullptr;
}

void appendRecordedFrame(int16_t left, int16_t right) {
  if (!recordingFile || writeFailed || recordedBytes > wavMaxDataBytes - wavBytesPerFrame) return;
  const auto l = static_cast<uint16_t>(left);
  const auto r = static_cast<uint16_t>(right);
  const uint8_t frame[4] = {static_cast<uint8_t>(l), static_cast<uint8_t>(l >> 8),
                            static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8)};
  pending.insert(pending.end(), frame, frame + 4);
  recordedBytes += wavBytesPerFrame;
  if (pending.size() >= bufferBytes) flushPending();
}

void finishWavRecording() {
  if (!recordingFile) return;
  flushPending();
  patchU32(40, keptBytes);
  patchU32(4, keptBytes + 36);
  // A recording cut short by a write error is kept, and reported.
  const bool complete = !writeFailed;
  if (!recordingFile->commit() || !complete) writeFailed = true;
  recordingFile.reset();
  if (writeFailed) {
    shellMarks.wavWriteFailed = true;
  } else if (tuneHooks.showStatusMessage) {
    tuneHooks.showStatusMessage(wavDoneMessage);
  }
}

void cancelWavRecording() {
  if (auto file = detachWavRecording()) file->commit();
}

std::unique_ptr<AtomicFileWriter> detachWavRecording() {
  if (!recordingFile) return nullptr;
  flushPending();
  return std::move(recordingFile);
}
