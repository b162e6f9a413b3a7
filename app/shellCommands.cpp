// The shell's own commands.
#include "app/shellCommands.h"

#include "app/displayState.h"
#include "app/hooks.h"
#include "app/input.h"
#include "app/mainLoop.h"
#include "app/sidePanels.h"
#include "app/textScreen.h"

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

void toggleBassBoost() {
  bool on = !bassBoostOn.load();
  bassBoostOn = on;
  showStatusMessage(on ? "Bass-boost ON" : "Bass-boost OFF");
}

void toggleTimerMode(uint16_t) {
  showStatusMessage(toggleSlowTimer() ? "Slow timer mode" : "Normal timer mode");
}

void masterVolumeDown(uint16_t) {
  if (masterVolume > 0) {
    masterVolume -= 2;
    applyMasterVolume();
  }
  showMasterVolumePanel(masterVolume);
}

void masterVolumeUp(uint16_t) {
  if (masterVolume < 64) {
    masterVolume += 2;
    applyMasterVolume();
  }
  showMasterVolumePanel(masterVolume);
}
