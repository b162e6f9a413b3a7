// The shell's connections to the chip, the replayer and the player clock, and the stand-ins of
// the editors until they are wired in.
#include "app/hooks.h"

#include <algorithm>

#include <memory>

#include "app/sidePanels.h"
#include "app/textScreen.h"
#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "chip/fmChip.h"
#include "replayer/replayer.h"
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
}

void drawPatternView() {
  // Until the pattern view draws it, the track area stays as blank as the main screen has it.
  std::copy_n(&mainScreenCopy.at(0, 26), 23 * screenColumns, &textScreen.at(0, 26));
}
void drawStatusFields() {}
// Stand-in until the pattern view brings its own (editors/fullScreenView.h declares it): it
// already keeps the layout right for the views that switch it.
void setTrackDisplayMaximised(bool on) {
  if (on == trackDisplayMaximised) return;
  {
    AudioStateLock lock;  // the replayer and the player clock read the flag
    trackDisplayMaximised = on;
  }
  constexpr int nameColumn = 52, nameWidth = 26, nameRowNormal = 22, nameRowLarge = 3;
  ScreenCell name[nameWidth];
  const int from = on ? nameRowNormal : nameRowLarge;
  const int to = on ? nameRowLarge : nameRowNormal;
  std::copy_n(&textScreen.at(nameColumn, from), nameWidth, name);
  if (on) {
    std::copy_n(&mainScreenCopy.at(0, 21), 5 * screenColumns, &textScreen.at(0, 2));
  } else {
    std::copy_n(&mainScreenCopy.at(0, 2), 25 * screenColumns, &textScreen.at(0, 2));
  }
  std::copy_n(name, nameWidth, &textScreen.at(nameColumn, to));
}
void drawInstrumentEditor() {}
void drawChannelHeaders() {}
bool patternCursorInEffectColumn() { return currentColumn == 4; }
bool nameEditingKey(KeyCode) { return false; }
// Until the pattern editor writes notes, its note keys play them like the other editors do.
void patternNoteEntry(KeyCode code) { jamKey(keyCharacter(code)); }
bool mouseClick(int, int) { return false; }
bool mouseDrag(int, int, int) { return false; }
bool mouseWheel(int, int, int) { return false; }
