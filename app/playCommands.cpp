// Playback keys: each takes the audio state lock, since the replayer runs on the audio thread.
#include "app/playCommands.h"

#include "audio/audioOutput.h"
#include "replayer/replayer.h"

void playSong(uint16_t) {
  AudioStateLock lock;
  Replayer::startSong();
}

void playPattern(uint16_t) {
  AudioStateLock lock;
  Replayer::startPattern();
}

void playFromLine(uint16_t) {
  AudioStateLock lock;
  Replayer::startFromLine();
}

void stopPlaying(uint16_t) {
  AudioStateLock lock;
  Replayer::stopAllSound();
}

void silenceAll(uint16_t) { stopPlaying(0); }
