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

WavRecording wavRecording;

namespace {
constexpr size_t bufferBytes = 1 << 16;

void flushPending() {
  WavRecording& w = wavRecording;
  if (!w.pending.empty() && !w.writeFailed) {
    if (w.file->write(w.pending.data(), w.pending.size())) {
      w.keptBytes += static_cast<uint32_t>(w.pending.size());
    } else {
      // A partly written block is cut off, so the file ends on a whole frame.
      w.writeFailed = true;
      w.recordedBytes = w.keptBytes;
      w.file->truncateTo(wavHeaderSize + uint64_t{w.keptBytes});
    }
  }
  w.pending.clear();
}

void patchU32(uint64_t offset, uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  if (!wavRecording.file->writeAt(offset, bytes, 4)) wavRecording.writeFailed = true;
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
  WavRecording& w = wavRecording;
  w.file = std::move(file);
  w.recordedBytes = 0;
  w.keptBytes = 0;
  w.writeFailed = false;
  w.pending.clear();
  w.pending.reserve(bufferBytes);
  return true;
}

bool wavRecordingArmed() {
  return wavRecording.file != nullptr;
}

void appendRecordedFrame(int16_t left, int16_t right) {
  WavRecording& w = wavRecording;
  if (!w.file || w.writeFailed || w.recordedBytes > wavMaxDataBytes - wavBytesPerFrame) return;
  const auto l = static_cast<uint16_t>(left);
  const auto r = static_cast<uint16_t>(right);
  const uint8_t frame[4] = {static_cast<uint8_t>(l), static_cast<uint8_t>(l >> 8),
                            static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8)};
  w.pending.insert(w.pending.end(), frame, frame + 4);
  w.recordedBytes += wavBytesPerFrame;
  if (w.pending.size() >= bufferBytes) flushPending();
}

void finishWavRecording() {
  WavRecording& w = wavRecording;
  if (!w.file) return;
  flushPending();
  patchU32(40, w.keptBytes);
  patchU32(4, w.keptBytes + 36);
  // A recording cut short by a write error is kept, and reported.
  const bool complete = !w.writeFailed;
  if (!w.file->commit() || !complete) w.writeFailed = true;
  w.file.reset();
  if (w.writeFailed) {
    shellMarks.wavWriteFailed = true;
  } else {
    shellMarks.wavWritten = true;
  }
}

void cancelWavRecording() {
  if (auto file = detachWavRecording()) file->commit();
}

std::unique_ptr<AtomicFileWriter> detachWavRecording() {
  if (!wavRecording.file) return nullptr;
  flushPending();
  return std::move(wavRecording.file);
}
