// MIDI output instruments: notes of algorithm-7 instruments as MIDI messages on up to 16 output
// ports, with the bookkeeping of held notes and of the program and bank last sent.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int midiPortSlots = 16;

// The ports themselves, supplied by the front end (the MIDI library) or by a test. Any member may
// stay null: no ports then.
struct MidiOutputDriver {
  // Ports the system offers now (the probe's count).
  int (*portCount)() = nullptr;
  // Creates the port object of slot `port` and opens system port number `port` on it; false when
  // the object could not be created (the note is dropped, the next note tries again).
  bool (*openPort)(int port) = nullptr;
  // Destroys the port object of a slot (its device went away).
  void (*closePort)(int port) = nullptr;
  // Sends one raw message; errors are the driver's to ignore.
  void (*send)(int port, const uint8_t* bytes, size_t size) = nullptr;
};
struct ReplayChannel;

// The output side of MIDI instruments: the driver, which notes the replayer holds on which port
// and channel, and what each port's channels last got as program and bank.
struct MidiOutput {
  MidiOutputDriver driver;
  // Per port, MIDI channel and note (note k is bit k & 7 of byte k / 8): held by the replayer.
  uint8_t noteBits[midiPortSlots][16][16] = {};
  // Last program and bank values sent per port and channel, as the instrument stores them
  // (value + 1, 0 = never sent).
  uint8_t lastProgram[midiPortSlots][16] = {};
  uint8_t lastBankLow[midiPortSlots][16] = {};
  uint8_t lastBankHigh[midiPortSlots][16] = {};
  bool portOpen[midiPortSlots] = {};

  // A note (1-12) or key off (15) of the replay channel's MIDI instrument; the velocity follows
  // the instrument's and the master volume.
  void playNote(ReplayChannel& channel, int octave, int note, int effect, int param,
                int masterVolume);
  // Note off for every held note on every open port; the program and bank memories stay.
  void allNotesOff();
  // Forgets every port, note and memory (start-up; zavtool and tests start from scratch).
  void reset();

 private:
  void send(int port, uint8_t status, uint8_t data1);
  void send(int port, uint8_t status, uint8_t data1, uint8_t data2);
  bool noteBit(int port, int channel, int note) const;
  void setNoteBit(int port, int channel, int note, bool on);
  int portCount() const;
  void releaseChannelNote(ReplayChannel& c, int port);
};
extern MidiOutput midiOutput;
