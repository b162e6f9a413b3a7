// The shell's own commands.
#include "app/shellCommands.h"

#include "app/displayState.h"
#include "app/input.h"
#include "app/mainLoop.h"
#include "app/playback.h"
#include "app/sidePanels.h"
#include "app/textScreen.h"
#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "replayer/replayer.h"
#include "tune/edits.h"

bool showPrompt(bool askYesNo, std::string_view text) {
  drawPrompt(text);
  for (;;) {
    std::optional<bool> answer = promptAnswer(askYesNo, waitForKey());
    if (answer) return *answer;
  }
}

void exitProgram(uint16_t) {
  stopAllSound();
  if (showPrompt(true, exitQuestion)) keepRunning = false;
}

void toggleCrtEffect() {
  crtEffectOn = !crtEffectOn;
  showStatusMessage(crtEffectOn ? "CRT effect ON" : "CRT effect OFF");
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
