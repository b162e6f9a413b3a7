// The shell's narrow connections to the subsystems that sit behind it: the tune, the replayer,
// the chip, the audio device, the editors and MIDI input. Each is a plain function here; while a
// subsystem is not yet in the program its hook does the least that keeps the shell working.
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
void drawPatternView();       // TODO: the track area; until then it is kept blank.
void drawStatusFields();      // TODO: Line, Pattern, Octave, Speed fields.
void drawOrderList();         // TODO: the order list box.
void drawInstrumentEditor();  // TODO: the instrument box.
void drawChannelHeaders();    // TODO: the nine channel headers.
bool patternCursorInEffectColumn();  // The cursor is on an effect (column 4).
bool nameEditingKey(KeyCode code);   // TODO: instrument name typing; true when it took the key.
void patternNoteEntry(KeyCode code); // TODO: the pattern editor's note and value entry.

// MIDI input (midi/midiInput.cpp).
bool pollMidiMessage(std::vector<uint8_t>& message);  // one pending message, if any
void processMidiInput();  // plays and records midiInputQueue, then empties it

// Mouse targets of the editors; true when they changed something. TODO: the editors.
bool mouseClick(int column, int row);
bool mouseDrag(int column, int row, int steps);
bool mouseWheel(int column, int row, int direction);
