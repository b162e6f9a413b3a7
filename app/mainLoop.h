// The main loop: its set-up with the splash, one pass (draw, read, dispatch), and the order in
// which a key is offered to the name editor, the key table, the shell's own keys and the notes.
#pragma once

#include <cstdint>
#include <vector>

#include "app/keyboard.h"

extern bool keepRunning;  // cleared only by the exit question
extern char startupDirectory[512];
extern std::vector<uint8_t> scratchBuffer;  // work buffer of the file code, one user at a time

inline constexpr uint16_t scratchBufferSize = 65535;

// Set-up, splash, the loop until the exit question is answered yes, then silence.
void runMainLoop();
// The set-up up to and including the splash's key.
bool setUpMainLoop();
void mainLoopPass();
// Offers a key code to the name editor, the key table, '!' and '$', then the notes.
void dispatchMainKey(KeyCode code);
