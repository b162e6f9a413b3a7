// MIDI output instruments: port slots opened on demand, bank and program changes sent only when
// they differ from what the port's channel last got, and notes shared between replayer channels.
#include "replayer/midiOutput.h"

#include <algorithm>
#include <cstring>

#include "replayer/replayer.h"
#include "tune/tune.h"

MidiOutput midiOutput;

namespace {
constexpr uint8_t noteOffStatus = 0x80;
constexpr uint8_t noteOnStatus = 0x90;
constexpr uint8_t controlChangeStatus = 0xB0;
constexpr uint8_t programChangeStatus = 0xC0;
constexpr uint8_t bankSelectMsb = 0x00;
constexpr uint8_t bankSelectLsb = 0x20;
}  // namespace

void MidiOutput::send(int port, uint8_t status, uint8_t data1) {
  const uint8_t bytes[2] = {status, static_cast<uint8_t>(data1 & 0x7F)};
  if (driver.send) driver.send(port, bytes, 2);
}

void MidiOutput::send(int port, uint8_t status, uint8_t data1, uint8_t data2) {
  const uint8_t bytes[3] = {status, static_cast<uint8_t>(data1 & 0x7F),
                            static_cast<uint8_t>(data2 & 0x7F)};
  if (driver.send) driver.send(port, bytes, 3);
}

bool MidiOutput::noteBit(int port, int channel, int note) const {
  return (noteBits[port][channel][note >> 3] >> (note & 7)) & 1;
}
void MidiOutput::setNoteBit(int port, int channel, int note, bool on) {
  uint8_t& byte = noteBits[port][channel][note >> 3];
  const auto mask = static_cast<uint8_t>(1u << (note & 7));
  byte = static_cast<uint8_t>(on ? byte | mask : byte & ~mask);
}

int MidiOutput::portCount() const {
  return driver.portCount ? driver.portCount() : 0;
}

// The replayer channel's held note goes off if the bit says the replayer still holds it. When the
// bit is clear (another channel ended the shared key) the channel keeps its note number.
void MidiOutput::releaseChannelNote(ReplayChannel& c, int port) {
  if (c.midiNote == 255) return;
  const int chan = c.midiNoteChannel & 15;
  const int note = c.midiNote & 0x7F;
  if (noteBit(port, chan, note)) {
    setNoteBit(port, chan, note, false);
    send(port, static_cast<uint8_t>(noteOffStatus | chan), static_cast<uint8_t>(note), 0);
    c.midiNote = 255;
  }
}

void Replayer::playMidiNote(int channel, int octave, int note, int effect, int param) {
  if (channel < 0 || channel >= replayChannelCount) return;
  midiOutput.playNote(channels[channel], octave, note, effect, param, masterVolume);
}

void MidiOutput::playNote(ReplayChannel& c, int octave, int note, int effect, int param,
                          int masterVolume) {
  const Instrument* instrument = c.instrument;
  if (!instrument) return;
  const int port = instrument->midiPort;
  const int chan = instrument->midiChannel & 15;
  if (port >= midiPortSlots) return;
  if (port >= portCount()) {
    if (portOpen[port] && driver.closePort) driver.closePort(port);
    portOpen[port] = false;
    return;
  }
  if (!portOpen[port]) {
    if (!driver.openPort || !driver.openPort(port)) return;
    portOpen[port] = true;
  }

  const uint8_t bankLow = instrument->midiBankLow;
  const uint8_t bankHigh = instrument->midiBankHigh;
  if ((bankLow != 0 && bankLow != lastBankLow[port][chan]) ||
      (bankHigh != 0 && bankHigh != lastBankHigh[port][chan])) {
    lastBankLow[port][chan] = bankLow;
    lastBankHigh[port][chan] = bankHigh;
    // The bank LSB controller goes out before the MSB controller.
    const auto status = static_cast<uint8_t>(controlChangeStatus | chan);
    if (bankLow != 0) send(port, status, bankSelectLsb, static_cast<uint8_t>(bankLow - 1));
    if (bankHigh != 0) send(port, status, bankSelectMsb, static_cast<uint8_t>(bankHigh - 1));
  }
  const uint8_t program = instrument->midiProgram;
  if (program != 0 && program != lastProgram[port][chan]) {
    lastProgram[port][chan] = program;
    send(port, static_cast<uint8_t>(programChangeStatus | chan), static_cast<uint8_t>(program - 1));
  }

  // A note held by this channel on another port or channel is looked up on this port, as the
  // held-note table has no port of its own per channel.
  releaseChannelNote(c, port);
  if (note < 1 || note > 12) return;  // key off (15; 13 and 14 sound the same)

  const int n = std::clamp(instrument->midiOctave + octave - 4, 0, 7);
  const int key = 12 * n + note;
  if (noteBit(port, chan, key)) {
    // Another replayer channel holds the same key: end it first, the bit stays set.
    send(port, static_cast<uint8_t>(noteOffStatus | chan), static_cast<uint8_t>(key), 0);
  } else {
    setNoteBit(port, chan, key, true);
  }
  c.midiNote = static_cast<uint8_t>(key);
  c.midiNoteChannel = static_cast<uint8_t>(chan);

  int velocity = (effect == effectSetVolume && param < 64) ? 2 * param : 127;
  velocity = velocity * instrument->volume / 64;
  velocity = velocity * masterVolume / 64;
  send(port, static_cast<uint8_t>(noteOnStatus | chan), static_cast<uint8_t>(key),
       static_cast<uint8_t>(std::min(velocity, 127)));
}

void MidiOutput::allNotesOff() {
  for (int port = 0; port < midiPortSlots; ++port) {
    if (!portOpen[port]) continue;
    for (int chan = 0; chan < 16; ++chan) {
      for (int note = 0; note < 128; ++note) {
        if (noteBit(port, chan, note)) {
          send(port, static_cast<uint8_t>(noteOffStatus | chan), static_cast<uint8_t>(note), 0);
        }
      }
    }
  }
  std::memset(noteBits, 0, sizeof noteBits);
}

void MidiOutput::reset() {
  for (int port = 0; port < midiPortSlots; ++port) {
    if (portOpen[port] && driver.closePort) driver.closePort(port);
    portOpen[port] = false;
  }
  std::memset(noteBits, 0, sizeof noteBits);
  std::memset(lastProgram, 0, sizeof lastProgram);
  std::memset(lastBankLow, 0, sizeof lastBankLow);
  std::memset(lastBankHigh, 0, sizeof lastBankHigh);
}
