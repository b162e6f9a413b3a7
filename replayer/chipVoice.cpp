// Instruments and notes on the chip: the chip channels and operator slots each replayer channel
// owns, instrument programming for the seven FM algorithms, the key-on protocol and the volumes.
#include <algorithm>

#include "replayer/replayer.h"
#include "tune/tune.h"

// Channels 0-5 own a four-operator pair of the chip (A leads); 6-8 own two unpaired channels.
const uint16_t chipChannelA[replayChannelCount] = {0x000, 0x001, 0x002, 0x100, 0x101,
                                                   0x102, 0x006, 0x007, 0x008};
const uint16_t chipChannelB[replayChannelCount] = {0x003, 0x004, 0x005, 0x103, 0x104,
                                                   0x105, 0x106, 0x107, 0x108};
// Instrument operators 0 (carrier) and 1 sit on chip channel B, 2 (carrier) and 3 on A.
const uint16_t operatorSlot[replayChannelCount][4] = {
    {0x00B, 0x008, 0x003, 0x000}, {0x00C, 0x009, 0x004, 0x001}, {0x00D, 0x00A, 0x005, 0x002},
    {0x10B, 0x108, 0x103, 0x100}, {0x10C, 0x109, 0x104, 0x101}, {0x10D, 0x10A, 0x105, 0x102},
    {0x113, 0x110, 0x013, 0x010}, {0x114, 0x111, 0x014, 0x011}, {0x115, 0x112, 0x015, 0x012},
};

int registerOwner(uint16_t reg) {
  const int low = reg & 0xFF;
  const int bank = reg & 0x100;
  for (int n = 0; n < replayChannelCount; ++n) {
    for (int base : {0xA0, 0xB0, 0xC0}) {
      if (reg == base + chipChannelA[n] || reg == base + chipChannelB[n]) return n;
    }
    for (int op = 0; op < 4; ++op) {
      const int slot = operatorSlot[n][op];
      if ((slot & 0x100) != bank) continue;
      for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
        if (low == base + (slot & 0xFF)) return n;
      }
    }
  }
  return -1;
}

namespace {
// 0x40-0x55  xx------  key scale level
//            --xxxxxx  total level: the complement of the loudness 0-63
uint8_t levelRegister(int scaleLevel, int level) {
  return static_cast<uint8_t>(((scaleLevel & 3) << 6) | ((level ^ 0x3F) & 0x3F));
}
}  // namespace

void Replayer::writeOperator(int slot, const Instrument& instrument, int op,
                             const OperatorSettings& s) {
  int level = s.volume;
  if (isCarrier(instrument, op)) {
    level = level * instrument.volume / 64;
    level = level * masterVolume / 64;
  }
  const auto o = static_cast<uint16_t>(slot);
  // 0x20  x------- tremolo  -x------ vibrato  --x----- sustaining  ---x---- key scale rate
  //       ----xxxx multiplier
  setRegister(static_cast<uint16_t>(0x20 + o),
              static_cast<uint8_t>(((s.tremolo & 1) << 7) | ((s.vibrato & 1) << 6) |
                                   ((s.sustaining & 1) << 5) | ((s.scaleRate & 1) << 4) |
                                   (s.multiplier & 0x0F)));
  setRegister(static_cast<uint16_t>(0x40 + o), levelRegister(s.scaleLevel, level));
  setRegister(static_cast<uint16_t>(0x60 + o),
              static_cast<uint8_t>(((s.attack & 0x0F) << 4) | (s.decay & 0x0F)));
  setRegister(static_cast<uint16_t>(0x80 + o),
              static_cast<uint8_t>((((15 - s.sustain) & 0x0F) << 4) | (s.release & 0x0F)));
  setRegister(static_cast<uint16_t>(0xE0 + o), static_cast<uint8_t>(s.waveType & 7));
}

void Replayer::programInstrument(int channel) {
  settlePercussion();
  ReplayChannel& c = channels[channel];
  const Instrument* instrument = c.instrument;
  if (!instrument) return;
  if (instrument->drumKind() != drumNone) {
    programDrum(channel);
    return;
  }
  const int algorithm = instrument->algorithm;
  const bool secondPair = secondPairFree(channel);
  channelVolume[channel] = static_cast<uint8_t>(std::min<int>(instrument->volume, 64));
  c.detuneUp = static_cast<uint8_t>((instrument->detune + 1) >> 1);
  c.detuneDown = static_cast<uint8_t>(instrument->detune >> 1);
  const bool fourOperator = algorithm == 2 || algorithm == 3;
  if (channel < 6) {
    const int bit = 1 << channel;
    setRegister(0x104, static_cast<uint8_t>((registerShadow[0x104] & ~bit) | (fourOperator ? bit : 0)));
  }
  // 0xC0-0xC8  --xx----  outputs (panning 0 both, 1 right, 2 left)
  //            ----xxx-  feedback   -------x  connection (1 additive)
  const int connectionA = (algorithm == 3 || algorithm == 5 || algorithm == 6) ? 1 : 0;
  const int connectionB = (algorithm == 1 || algorithm == 6) ? 1 : 0;
  // Where percussion has the second pair, its connection register is a drum channel's.
  if (secondPair) {
    setRegister(static_cast<uint16_t>(0xC0 + chipChannelA[channel]),
                static_cast<uint8_t>((((instrument->panning[1] ^ 3) & 3) << 4) |
                                     ((instrument->feedback[1] & 7) << 1) | connectionA));
  }
  setRegister(static_cast<uint16_t>(0xC0 + chipChannelB[channel]),
              static_cast<uint8_t>((((instrument->panning[0] ^ 3) & 3) << 4) |
                                   ((instrument->feedback[0] & 7) << 1) | connectionB));
  const OperatorSettings silent{};
  for (int op = 0; op < (secondPair ? 4 : 2); ++op) {
    // Two-operator algorithms write their unused operators fully attenuated.
    const OperatorSettings& s = (algorithm <= 1 && op >= 2) ? silent : instrument->operators[op];
    writeOperator(operatorSlot[channel][op], *instrument, op, s);
  }
}

void Replayer::noteOn(int channel, int octave, int note) {
  settlePercussion();
  ReplayChannel& c = channels[channel];
  const uint16_t a = chipChannelA[channel];
  const uint16_t b = chipChannelB[channel];
  const bool secondPair = secondPairFree(channel);
  if (c.keyOffPending) {
    c.keyOffPending = 0;
    c.keyOnState = 0;
    if (secondPair) setRegister(static_cast<uint16_t>(0xB0 + a), registerShadow[0xB0 + a] & 0xDF);
    setRegister(static_cast<uint16_t>(0xB0 + b), registerShadow[0xB0 + b] & 0xDF);
    releaseDrums(channel);
  }
  // 13 and 14 sound as key off like 15; there is no F-number for them.
  if (note < 1 || note > 12) return;
  octave &= 7;
  c.octave = static_cast<uint8_t>(octave);
  c.frequency = noteFrequencies[note];
  const DrumKind drum = drumOf(channel);
  if (drum != drumNone) {
    if (c.retriggerPending) {
      c.retriggerPending = 0;
      c.keyOnState = 1;
    }
    // With percussion off, or the drum struck from another channel since, nothing sounds here.
    if (!holdsDrum(channel)) return;
    writeDrumPitch(channel, c.frequency, octave);
    if (c.keyOnState) keyDrum(drum);
    return;
  }
  const bool four = c.instrument && c.instrument->algorithm >= 2 && secondPair;
  const int fB = c.frequency + c.detuneUp;
  const int fA = c.frequency - c.detuneDown;
  if (four) setRegister(static_cast<uint16_t>(0xA0 + a), static_cast<uint8_t>(fA & 0xFF));
  setRegister(static_cast<uint16_t>(0xA0 + b), static_cast<uint8_t>(fB & 0xFF));
  if (c.retriggerPending) {
    c.retriggerPending = 0;
    c.keyOnState = 1;
  }
  // 0xB0  --x----- key on   ---xxx-- block   ------xx F-number bits 8-9
  const int key = c.keyOnState ? 0x20 : 0;
  if (secondPair) {
    setRegister(static_cast<uint16_t>(0xB0 + a),
                four ? static_cast<uint8_t>(key | ((fA >> 8) & 3) | (octave << 2)) : uint8_t{0});
  }
  setRegister(static_cast<uint16_t>(0xB0 + b),
              static_cast<uint8_t>(key | ((fB >> 8) & 3) | (octave << 2)));
}

void Replayer::setChannelVolume(int channel, int volume) {
  channelVolume[channel] = static_cast<uint8_t>(std::clamp(volume, 0, 64));
  const int v = channelVolume[channel] * masterVolume / 64;
  const Instrument* instrument = channels[channel].instrument;
  if (!instrument) return;
  for (int op = 0; op < 4; ++op) {
    const int slot = voiceSlot(channel, op);
    if (!isCarrier(*instrument, op) || slot < 0) continue;
    const auto reg = static_cast<uint16_t>(0x40 + slot);
    const int level = instrument->operators[op].volume * v / 64;
    setRegister(reg, static_cast<uint8_t>((registerShadow[reg] & 0xC0) | ((level ^ 0x3F) & 0x3F)));
  }
}

void Replayer::applyMasterVolume() {
  for (int n = 0; n < replayChannelCount; ++n) setChannelVolume(n, channelVolume[n]);
}
