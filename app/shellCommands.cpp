// The shell's own commands.
#include "app/shellCommands.h"

#include "app/mainLoop.h"
#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "replayer/replayer.h"
#include "screen/displayState.h"
#include "screen/input.h"
#include "screen/playback.h"
#include "screen/prompts.h"
#include "screen/sidePanels.h"
#include "screen/textScreen.h"
#include "tune/edits.h"

namespace {
Task<> askToExit() {
  const bool yes = co_await ask(std::string(exitQuestion));
  if (yes) mainLoop.keepRunning = false;
}

// One of the tune's switches turned over through the edit layer, one undo step; its new state.
bool toggleTuneSwitch(bool TuneValues::*field, std::string_view step) {
  AudioStateLock lock;
  TuneValues values = tuneValues(tune);
  values.*field = !(values.*field);
  setTuneValues(values, step);
  return tuneValues(tune).*field;
}
}  // namespace

void exitProgram(uint16_t) {
  stopAllSound();
  startTask(askToExit());
}

void toggleCrtEffect() {
  displayState.crtEffectOn = !displayState.crtEffectOn;
  showStatusMessage(displayState.crtEffectOn ? "CRT effect ON" : "CRT effect OFF");
}

void toggleTimerMode(uint16_t) {
  const bool slow = toggleTuneSwitch(&TuneValues::slowTimer, stepName::timerMode);
  showStatusMessage(slow ? "Slow timer mode" : "Normal timer mode");
}

void togglePercussion(uint16_t) {
  const bool on = toggleTuneSwitch(&TuneValues::percussion, stepName::percussion);
  showStatusMessage(on ? percussionOnMessage : percussionOffMessage);
}

void masterVolumeDown(uint16_t) {
  uint16_t volume;
  {
    AudioStateLock lock;
    ::masterVolumeDown();
    volume = replayer.masterVolume;
  }
  showMasterVolumePanel(volume);
}

void masterVolumeUp(uint16_t) {
  uint16_t volume;
  {
    AudioStateLock lock;
    ::masterVolumeUp();
    volume = replayer.masterVolume;
  }
  showMasterVolumePanel(volume);
}
