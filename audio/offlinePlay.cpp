// Offline play: the start as the program does it, and the frame loop's end rules.
#include "audio/offlinePlay.h"

#include <algorithm>

#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "replayer/midiOutput.h"
#include "replayer/replayer.h"
#include "tune/tune.h"

void startSongOffline(FmChip* chip, Tune& loaded, bool withBassBoost) {
  midiOutput.reset();
  startUpAudio();
  replayer.startUp(chip);
  newTune(false);
  replayer.resetForNewTune();
  playerClock.clockEnabled = true;
  outputStage.bassBoostOn = withBassBoost;
  replayer.stopAllSound();
  replaceTune(loaded);
  replayer.resetForNewTune();
  replayer.startSong();
}

SongFrames::SongFrames(int loops, uint64_t capFrames, RenderEnd capEnd)
    : loops_(loops), capFrames_(capFrames), capEnd_(capEnd), end_(capEnd) {}

bool SongFrames::next() {
  lineStepped_ = false;
  if (frames_ >= capFrames_) {
    end_ = capEnd_;
    return false;
  }
  // The line a line step of this frame's tick plays: riffs tick before it and never move it.
  const LinePlace place{selection.orderPosition, selection.currentLine & (gridLines - 1)};
  const uint32_t stepsBefore = replayer.lineStepCount;
  playerClock.advanceFrame();
  if (replayer.lineStepCount != stepsBefore) {
    lineStepped_ = true;
    steppedLine_ = place;
  }
  if (replayer.speedCounter == 0) {
    end_ = RenderEnd::songStopped;
    return false;
  }
  if (lastPassEnding_ && replayer.lineStepCount != lastLineStep_) {
    end_ = RenderEnd::loopsDone;
    return false;
  }
  if (!lastPassEnding_ && replayer.orderLoopCount >= static_cast<uint32_t>(loops_)) {
    lastPassEnding_ = true;
    lastLineStep_ = replayer.lineStepCount;
  }
  ++frames_;
  return true;
}

uint64_t SongFrames::takeQuietFrames(uint64_t most) {
  // A frame without a tick changes nothing that ends the song.
  const auto quiet =
      static_cast<uint64_t>(playerClock.takeQuietFrames(std::min(most, capFrames_ - frames_)));
  frames_ += quiet;
  return quiet;
}
