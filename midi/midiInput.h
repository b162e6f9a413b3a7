// MIDI input: the port choice dialog, the channels and options that take MIDI notes, and the
// note entry that plays and records queued messages. The MIDI library itself sits behind
// midiInputDriver, so that this logic runs in the tests without a MIDI system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The input port, supplied by the program (RtMidi) or by a test. Any member may stay null: no
// MIDI input then.
struct MidiInputDriver {
  // The input ports the system offers, in port order; empty when the MIDI system cannot start.
  std::vector<std::string> (*listPorts)() = nullptr;
  // Opens port `index` under the name "ZAV input"; false with a reason when it failed.
  bool (*openPort)(int index, std::string& reason) = nullptr;
  // One pending message, if any.
  bool (*poll)(std::vector<uint8_t>& message) = nullptr;
};
extern MidiInputDriver midiInputDriver;
// The output ports' names for the instrument editor, from the output probe; null: none.
extern std::vector<std::string> (*listMidiOutputPortNames)();

extern uint16_t midiInputPortIndex;  // preselected in the dialog
extern uint16_t midiInputChannels;   // bit n: pattern channel n takes MIDI notes
extern bool midiVelocityOn;          // velocity becomes a set-volume effect
extern bool midiKeyOffsOn;           // releasing a key writes a key-off
extern uint16_t midiLastChannel;     // channel that took the last note, 0-8
extern uint8_t midiHeldNotes[9];     // per channel, the MIDI note it plays; 255 = none

inline constexpr char noMidiSourcesMessage[] = "There are no MIDI sources available.";
inline constexpr char midiPortFailedMessage[] = "** ERROR: Could not open the MIDI input port **";

// Volume 0-63 of a key velocity 0-127: a curve that keeps soft keys audible.
int midiVelocityVolume(int velocity);
// Octave 0-7 and note 1-12 of a MIDI note number; notes above 96 are held in octave 7.
void midiNoteToTuneNote(int midiNote, int& octave, int& note);

// CTRL-M in every window.
void selectMidiInput(uint16_t param);
// Plays and records what midiInputQueue holds, then empties it.
void processMidiInput();
// One message from the driver, if any (the input functions queue it).
bool pollMidiMessage(std::vector<uint8_t>& message);
// A new tune: no channel takes MIDI notes until the dialog enables them again.
void resetMidiInputForNewTune();
