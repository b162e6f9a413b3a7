// The main loop: its set-up with the splash, one pass (draw, read, dispatch), and the order in
// which a key is offered to the name editor, the key table, the shell's own keys and the notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "tune/tune.h"

extern bool keepRunning;  // cleared only by the exit question
extern char startupDirectory[512];
extern std::vector<uint8_t> scratchBuffer;  // work buffer of the file code, one user at a time
// The tune named on the command line, loaded once the splash is gone; empty for a new tune.
extern std::string startupTunePath;

inline constexpr uint16_t scratchBufferSize = 65535;

// Set-up, splash, the loop until the exit question is answered yes, then silence.
void runMainLoop();
// The set-up up to and including the splash's key, and the tune of the command line.
bool setUpMainLoop();
void mainLoopPass();
// The item under the pattern cursor on its line, in the given channel or, when channel is
// negative, in the cursor's channel. In the instrument riff slot the grid is the riff of the
// current instrument; an instrument without a riff yields a spare item that nothing reads.
PatternItem& cursorItem(int channel);
// Gives the tune model the shell's status line and prompt.
void installShellTuneHooks();
// Offers a key code to the name editor, the key table, '!' and '$', then the notes.
void dispatchMainKey(KeyCode code);
