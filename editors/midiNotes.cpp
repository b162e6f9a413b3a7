// MIDI notes from the keyboard: each note plays the current instrument on the next channel that
// takes MIDI notes, and in edit mode with the pattern editor focused it is written at the cursor
// line.
#include "editors/midiNotes.h"

#include <algorithm>

#include "audio/audioOutput.h"
#include "editors/patternView.h"
#include "replayer/replayer.h"
#include "screen/input.h"
#include "editors/editorFocus.h"
#include "screen/midiInputState.h"
#include "screen/playback.h"
#include "tune/edits.h"
#include "tune/tune.h"

namespace {

bool recordingHere() {
  return (replayer.playFlags & playFlagEditMode) != 0 &&
         patternEditing.focusedEditor == patternEditor;
}

// The next enabled channel after the last one, in turn; the last one again when it is the only.
int nextMidiChannel() {
  int n = midiInput.lastChannel;
  do {
    n = (n + 1) % replayChannelCount;
  } while (((midiInput.channels >> n) & 1) == 0 && n != midiInput.lastChannel);
  return n;
}

void noteOnMessage(uint8_t midiNote, uint8_t velocity) {
  const int n = nextMidiChannel();
  midiInput.lastChannel = static_cast<uint16_t>(n);
  midiInput.heldNotes[n] = midiNote;
  int octave = 0, note = 0;
  midiNoteToTuneNote(midiNote, octave, note);
  const int volume = midiVelocityVolume(velocity);
  const int effect = midiInput.velocityOn ? effectSetVolume : 0;
  const int param = midiInput.velocityOn ? volume : 0;
  AudioStateLock lock;
  replayer.triggerCell(n, octave, note, selection.currentInstrument, effect, param, patternSource,
                       0);
  reportSilentDrum();
  if (recordingHere()) {
    const PatternItem item{static_cast<uint8_t>(octave << 4 | note),
                           static_cast<uint8_t>(selection.currentInstrument),
                           static_cast<uint8_t>(effect), static_cast<uint8_t>(param)};
    setCell(selection.currentPattern, selection.currentLine, n, item, stepName::midiNote);
  }
}

void noteOffMessage(uint8_t midiNote) {
  int j = 0;
  while (j < replayChannelCount &&
         !(((midiInput.channels >> j) & 1) != 0 && midiInput.heldNotes[j] == midiNote)) {
    ++j;
  }
  if (j == replayChannelCount) return;
  midiInput.heldNotes[j] = noHeldMidiNote;
  AudioStateLock lock;
  replayer.keyOff(j);
  if (recordingHere() && midiInput.keyOffsOn) {
    setCell(selection.currentPattern, selection.currentLine, j, PatternItem{0x4F, 0, 0, 0},
            stepName::keyOff);
  }
}

}  // namespace

int midiVelocityVolume(int velocity) {
  const int quiet = 127 - std::clamp(velocity, 0, 127);
  return 63 - ((quiet * quiet) >> 8);
}

void midiNoteToTuneNote(int midiNote, int& octave, int& note) {
  const int k = std::max(midiNote - 1, 0);
  octave = std::min(k / 12, 7);
  note = k % 12 + 1;
}

void processMidiInput() {
  if (midiInput.channels == 0) {
    input.midiInputQueue.clear();
    return;
  }
  for (const std::vector<uint8_t>& message : input.midiInputQueue) {
    if (message.size() != 3) continue;
    const uint8_t kind = message[0] & 0xF0;
    const auto midiNote = static_cast<uint8_t>(message[1] & 0x7F);
    const auto velocity = static_cast<uint8_t>(message[2] & 0x7F);
    if (kind == 0x90 && velocity > 0) {
      noteOnMessage(midiNote, velocity);
    } else if (kind == 0x80 || kind == 0x90) {
      noteOffMessage(midiNote);
    }
  }
  input.midiInputQueue.clear();
}

void resetMidiInputForNewTune() {
  midiInput.channels = 0;
  midiInput.lastChannel = 0;
}
