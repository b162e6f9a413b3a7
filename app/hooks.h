// The shell's narrow connections to the subsystems that sit behind it: the tune, the replayer,
// the chip, the audio device, the editors and MIDI input, each a plain function that the
// subsystem defines.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "app/keyboard.h"

// Start-up and shutdown (main, before and after the main loop).
void createChip();        // the one FmChip, at 48000 frames a second
void openAudioDevice();   // 48000 Hz, S16LE, 2 channels, 1024 frames, audioCallback; unpaused
void pauseAudioDevice();  // before the window goes

// The main loop's set-up around newTune. Before: the replay channels (records zeroed, channel
// numbers 0-8); false when an allocation failed (the program then closes). After: the register
// shadow filled with 0xFF, stopAllSound, then the chip's global registers 0x01 = 0x20,
// 0x08 = 0, 0xBD = 0, 0x104 = 0, 0x105 = 1 through setRegister.
bool initialiseTuneAndChip();
void programChipForNewRun();
void setClockEnabled(bool enabled);

// The replayer, each under the audio state lock.
bool songPlaying();
void stopAllSound();
void jamKey(uint8_t character);
void toggleChannel(uint16_t channel);
bool fileCommandActive();
// What the replayer and the player clock marked for the screen: the play position and pattern
// view at each line step, the channel meters, the logo and the status field after their
// countdowns. Main thread, from the input wait.
void drawReplayerMarks();

// The editors' drawing, under the names the editors give them.
void drawPatternView();       // the track area (editors/patternView.h)
void drawStatusFields();      // Line, Pattern, Octave, Speed fields (editors/patternView.h)
void drawOrderList();         // the order list box (editors/orderListEditor.h)
void drawInstrumentEditor();  // the instrument box (editors/instrumentEditor.h)
void drawChannelHeaders();    // the nine channel headers (editors/patternView.h)
bool patternCursorInEffectColumn();  // The cursor is on an effect (column 4).
bool nameEditingKey(KeyCode code);   // instrument name typing; true when it took the key
void patternNoteEntry(KeyCode code); // note and value entry (editors/patternCommands.h)

// MIDI input (midi/midiInput.cpp).
bool pollMidiMessage(std::vector<uint8_t>& message);  // one pending message, if any
void processMidiInput();  // plays and records midiInputQueue, then empties it

// Mouse targets of the editors; true when they changed something (editors/patternMouse.cpp).
bool mouseClick(int column, int row);
bool mouseDrag(int column, int row, int steps);
bool mouseWheel(int column, int row, int direction);
