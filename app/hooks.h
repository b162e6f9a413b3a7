// The shell's narrow connections to the subsystems that sit behind it: the tune, the replayer,
// the chip, the audio device, the editors and MIDI input. Each is a plain function here; while a
// subsystem is not yet in the program its hook does the least that keeps the shell working.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "app/keyboard.h"

// Start-up and shutdown (main, before and after the main loop).
void createChip();           // TODO: chip = FmChip(48000).
void openAudioDevice();      // TODO: 48000 Hz, S16LE, 2 channels, 1024 frames, AudioCallback; unpause.
void pauseAudioDevice();     // TODO: pause the device before the window goes.
void computeBassBoost();     // TODO: the low shelf coefficients, state zeroed.

// The main loop's set-up around newTune. Before: the replay channels (records zeroed, channel
// numbers 0-8); false when an allocation failed (the program then closes). After: the register
// shadow filled with 0xFF, stopAllSound, then the chip's global registers 0x01 = 0x20,
// 0x08 = 0, 0xBD = 0, 0x104 = 0, 0x105 = 1 through setRegister.
bool initialiseTuneAndChip();  // TODO: ReplayChannel records.
void programChipForNewRun();   // TODO: register shadow, stopAllSound, global registers.
void setClockEnabled(bool enabled);  // TODO: the player clock's clockEnabled.
void resetPlayerClock();             // TODO: accumulators 0, divisor 23863.

// The replayer.
bool songPlaying();                // TODO: Replayer speedCounter != 0.
void stopAllSound();               // TODO: Replayer::stopAllSound.
void jamKey(uint8_t character);    // TODO: Replayer::jamKey (notes from the computer keyboard).
void toggleChannel(uint16_t channel);  // TODO: flip the channel's bit of channelEnableMask.
void applyMasterVolume();          // TODO: Replayer::applyMasterVolume.
bool toggleSlowTimer();            // Flips the tune's slowTimer; returns the new state.
bool fileCommandActive();          // TODO: playFlags bit 2.
// Master volume 0-64 in steps of 2. TODO: the replayer owns it.
extern std::atomic<uint16_t> masterVolume;
// The bass-boost filter switch read by the audio callback. TODO: the audio callback owns it.
extern std::atomic<bool> bassBoostOn;

// The editors' drawing, under the names the editors give them.
void drawPatternView();       // TODO: the track area; until then it is kept blank.
void drawStatusFields();      // TODO: Line, Pattern, Octave, Speed fields.
void drawOrderList();         // TODO: the order list box.
void drawInstrumentEditor();  // TODO: the instrument box.
void drawChannelHeaders();    // TODO: the nine channel headers.
bool patternCursorInEffectColumn();  // The cursor is on an effect (column 4).
bool nameEditingKey(KeyCode code);   // TODO: instrument name typing; true when it took the key.
void patternNoteEntry(KeyCode code); // TODO: the pattern editor's note and value entry.

// MIDI input.
bool pollMidiMessage(std::vector<uint8_t>& message);  // TODO: one pending message, if any.
void processMidiInput();  // TODO: drains midiInputQueue.

// Mouse targets of the editors; true when they changed something. TODO: the editors.
bool mouseClick(int column, int row);
bool mouseDrag(int column, int row, int steps);
bool mouseWheel(int column, int row, int direction);
