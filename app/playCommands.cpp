// Playback keys: each takes the audio state lock, since the replayer runs on the audio thread.
#include "app/playCommands.h"

#include "app/playback.h"
#include "audio/audioOutput.h"
#include "editors/patternView.h"
#include "replayer/replayer.h"

void playSong(uint16_t) {
  RiffViewFocus focus;
  {
    AudioStateLock lock;
    focus = replayer.startSong();
  }
  reportFinishedRecording();
  followRiffViewFocus(focus);
}

void playPattern(uint16_t) {
  RiffViewFocus focus;
  {
    AudioStateLock lock;
    focus = replayer.startPattern();
  }
  reportFinishedRecording();
  followRiffViewFocus(focus);
}

void playFromLine(uint16_t) {
  RiffViewFocus focus;
  {
    AudioStateLock lock;
    focus = replayer.startFromLine();
  }
  reportFinishedRecording();
  followRiffViewFocus(focus);
}

void stopPlaying(uint16_t) { stopAllSound(); }

void silenceAll(uint16_t) { stopAllSound(); }
