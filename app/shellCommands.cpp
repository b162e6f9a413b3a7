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
  bool slow;
  {
    AudioStateLock lock;
    TuneValues values = tuneValues(tune);
    values.slowTimer = !values.slowTimer;
    setTuneValues(values, stepName::timerMode);
    slow = tune.slowTimer;
  }
  showStatusMessage(slow ? "Slow timer mode" : "Normal timer mode");
}

void togglePercussion(uint16_t) {
  bool on;
  {
    AudioStateLock lock;
    TuneValues values = tuneValues(tune);
    values.percussion = !values.percussion;
    setTuneValues(values, stepName::percussion);
    on = tune.percussion;
  }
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
