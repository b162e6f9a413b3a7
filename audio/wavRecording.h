// WAV recording of the program's own output: armed with a provisional header, every frame sent to
// the device while a song plays is appended, and the next stopAllSound patches the sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AtomicFileWriter;

inline constexpr std::string_view wavOpenErrorMessage =
    "** ERROR: Could not open WAV file for writing **";
inline constexpr std::string_view wavArmedMessage = "WAV writing will begin when you start playing.";
inline constexpr std::string_view wavCancelledMessage = "WAV recording cancelled.";
inline constexpr std::string_view wavDoneMessage = ".WAV output done";

struct WavRecording {
  std::unique_ptr<AtomicFileWriter> file;  // null while no recording is armed
  std::vector<uint8_t> pending;            // frames not yet written: one write per 64 KiB
  bool writeFailed = false;
  uint32_t keptBytes = 0;      // sample data known to be in the file
  uint32_t recordedBytes = 0;  // sample data appended since the file was armed
};
// The one recording the audio callback appends to.
extern WavRecording wavRecording;

// Creates the recording beside path (it replaces path when finished) and writes the provisional
// header (both sizes 0). False when the file cannot be created, with the reason in *reason when
// given; nothing changes then.
bool startWavRecording(const std::string& path, std::string* reason = nullptr);
bool wavRecordingArmed();
// One frame as sent to the device. Appending stops at the largest size the header can state, so
// the 32-bit sizes never wrap.
void appendRecordedFrame(int16_t left, int16_t right);
// Patches both sizes and puts the file in place, marked for the front end (shellMarks.wavWritten:
// ".WAV output done"). Nothing when no recording is armed. A write failure is marked
// (shellMarks.wavWriteFailed) instead; a recording that a failed append cut short is still put in
// place, with what was written.
void finishWavRecording();
// Ctrl-W during a recording: the file is kept as it is, with its provisional header.
void cancelWavRecording();
// The cancel in two steps, so that a song that goes on playing is not held up by the disk: under
// the audio state lock the recording ends and hands over its file (null when none was armed);
// committing it, which puts the file in place, then needs no lock.
std::unique_ptr<AtomicFileWriter> detachWavRecording();
