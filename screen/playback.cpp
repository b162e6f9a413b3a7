// The replayer's operations as the front end calls them, each under the audio state lock.
#include "screen/playback.h"

#include "screen/textScreen.h"
#include "audio/audioOutput.h"
#include "audio/wavRecording.h"
#include "replayer/replayer.h"

bool songPlaying() {
  AudioStateLock lock;
  return replayer.playing();
}

void stopAllSound() {
  {
    AudioStateLock lock;
    replayer.stopAllSound();
  }
  reportFinishedRecording();
}

void reportFinishedRecording() {
  bool written;
  {
    AudioStateLock lock;
    written = shellMarks.wavWritten;
    shellMarks.wavWritten = false;
  }
  if (written) showStatusMessage(wavDoneMessage);
}

void jamKey(uint8_t character) {
  {
    AudioStateLock lock;
    replayer.jamKey(character);
  }
  // Only a press of a note key strikes; a release, Backspace or another key plays nothing.
  if ((character & 0x80) == 0 && findNoteKey(character) != nullptr) reportSilentDrum();
}

void reportSilentDrum() {
  bool silent;
  {
    AudioStateLock lock;
    silent = !tune.percussion && tune.instrument(selection.currentInstrument).drumKind() != drumNone;
  }
  if (silent) showStatusMessage(percussionOffMessage);
}

void toggleChannel(uint16_t channel) {
  AudioStateLock lock;
  replayer.channelEnableMask ^= static_cast<uint16_t>(1u << channel);
}

bool fileCommandActive() {
  AudioStateLock lock;
  return (replayer.playFlags & playFlagFileCommand) != 0;
}
