// The shell's connections to the chip, the replayer and the player clock, and the stand-ins of
// the editors until they are wired in.
#include "app/hooks.h"

#include <algorithm>

#include <memory>

#include "app/shellCommands.h"
#include "app/sidePanels.h"
#include "app/textScreen.h"
#include "app/vgmExport.h"
#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "chip/fmChip.h"
#include "replayer/replayer.h"
#include "tune/fileMessages.h"
#include "tune/tune.h"

namespace {
std::unique_ptr<FmChip> chip;
}  // namespace

void createChip() { chip = std::make_unique<FmChip>(48000); }

bool initialiseTuneAndChip() {
  AudioStateLock lock;
  Replayer::resetChannels();
  return true;
}

void programChipForNewRun() {
  AudioStateLock lock;
  startUpReplayer(chip.get());
  startUpAudio();
}

void setClockEnabled(bool enabled) {
  AudioStateLock lock;
  clockEnabled = enabled;
}

bool songPlaying() {
  AudioStateLock lock;
  return speedCounter != 0;
}

void stopAllSound() {
  AudioStateLock lock;
  Replayer::stopAllSound();
}

void jamKey(uint8_t character) {
  AudioStateLock lock;
  Replayer::jamKey(character);
}

void toggleChannel(uint16_t channel) {
  AudioStateLock lock;
  channelEnableMask ^= static_cast<uint16_t>(1u << channel);
}


bool fileCommandActive() {
  AudioStateLock lock;
  return (playFlags & playFlagFileCommand) != 0;
}

void drawReplayerMarks() {
  ShellMarks marks;
  bool statusRunning, panelHeld;
  {
    AudioStateLock lock;
    marks = takeShellMarks();
    statusRunning = statusMessageTimer != 0;
    panelHeld = sidePanelHold != 0;
  }
  if (marks.redrawPatternView) drawPatternView();
  if (marks.redrawPlayPosition) {
    drawStatusFields();
    drawOrderList();
  }
  if (marks.metersChanged) drawChannelMeters(marks.meterLevel, marks.meterFlash);
  // A message or panel shown since its countdown ran out started a new countdown and stays.
  if (marks.restoreLogo && !panelHeld) restoreLogoPanel();
  if (marks.clearStatusMessage && !statusRunning) clearStatusField();
  // A recording that could not be written whole was not put in place.
  if (marks.wavWriteFailed) showPrompt(false, fileWriteErrorMessage);
  pollVgmExport();
}

bool patternCursorInEffectColumn() { return currentColumn == 4; }
