// The hooks' stand-ins until the subsystems behind them are wired in.
#include "app/hooks.h"

#include <algorithm>

#include "app/textScreen.h"
#include "tune/tune.h"

std::atomic<uint16_t> masterVolume{64};
std::atomic<bool> bassBoostOn{false};


void createChip() {}
void openAudioDevice() {}
void pauseAudioDevice() {}
void computeBassBoost() {}
bool initialiseTuneAndChip() { return true; }
void programChipForNewRun() {}
void setClockEnabled(bool) {}
void resetPlayerClock() {}
bool songPlaying() { return false; }
void stopAllSound() {}
void jamKey(uint8_t) {}
void toggleChannel(uint16_t) {}
void applyMasterVolume() {}
// TODO: the player clock follows tune.slowTimer from its next call.
bool toggleSlowTimer() { return tune.slowTimer = !tune.slowTimer; }
bool fileCommandActive() { return false; }
void drawPatternView() {
  // Until the pattern view draws it, the track area stays as blank as the main screen has it.
  std::copy_n(&mainScreenCopy.at(0, 26), 23 * screenColumns, &textScreen.at(0, 26));
}
void drawStatusFields() {}
void drawOrderList() {}
void drawInstrumentEditor() {}
void drawChannelHeaders() {}
bool patternCursorInEffectColumn() { return currentColumn == 4; }
bool nameEditingKey(KeyCode) { return false; }
void patternNoteEntry(KeyCode) {}
bool pollMidiMessage(std::vector<uint8_t>&) { return false; }
void processMidiInput() {}
bool mouseClick(int, int) { return false; }
bool mouseDrag(int, int, int) { return false; }
bool mouseWheel(int, int, int) { return false; }
