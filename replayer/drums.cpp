// Percussion mode: the chip's five drums played from the pattern. The chip's mode follows the
// tune's switch; a cell whose instrument is a drum programs that drum's operators, sets its
// chip channel's pitch and strikes it through its key bit in register 0xBD. A drum belongs to the
// channel that struck it last: that channel's volume, pitch effects and key off act on it.
#include <algorithm>

#include "replayer/replayer.h"
#include "tune/tune.h"

const DrumPlace drumPlaces[drumKindCount + 1] = {
    {0x000, {-1, -1}},
    {0x006, {0x13, 0x10}},  // bass drum: chip channel 6 as a voice, operator 0 its carrier
    {0x007, {0x14, -1}},    // snare drum: channel 7's second operator
    {0x008, {0x12, -1}},    // tom: channel 8's first operator
    {0x008, {0x15, -1}},    // top cymbal: channel 8's second operator
    {0x007, {0x11, -1}},    // hi-hat: channel 7's first operator
};

void Replayer::settlePercussion() {
  const bool on = tune.percussion;
  const uint8_t rhythm = registerShadow[rhythmRegister];
  if (on == ((rhythm & percussionModeBit) != 0)) return;
  if (on) {
    // A voice's key left down on chip channels 6-8 would hold their drums down.
    for (const uint16_t reg : {uint16_t{0x0B6}, uint16_t{0x0B7}, uint16_t{0x0B8}}) {
      if (registerShadow[reg] & 0x20) setRegister(reg, registerShadow[reg] & 0xDF);
    }
    setRegister(rhythmRegister, static_cast<uint8_t>((rhythm & 0xC0) | percussionModeBit));
  } else {
    setRegister(rhythmRegister, static_cast<uint8_t>(rhythm & 0xC0));
  }
  std::fill(std::begin(drumOwner), std::end(drumOwner), int8_t{-1});
}

DrumKind Replayer::drumOf(int channel) const {
  const Instrument* instrument = channels[channel].instrument;
  return instrument ? instrument->drumKind() : drumNone;
}

bool Replayer::holdsDrum(int channel) const {
  const DrumKind drum = drumOf(channel);
  return drum != drumNone && tune.percussion && drumOwner[drum] == channel;
}

bool Replayer::secondPairFree(int channel) const {
  return !(tune.percussion && channel >= 6);
}

int Replayer::voiceSlot(int channel, int op) const {
  if (op < 0 || op >= 4) return -1;
  const DrumKind drum = drumOf(channel);
  if (drum != drumNone) return holdsDrum(channel) && op < 2 ? drumPlaces[drum].slots[op] : -1;
  if (op >= 2 && !secondPairFree(channel)) return -1;
  return operatorSlot[channel][op];
}

void Replayer::programDrum(int channel) {
  ReplayChannel& c = channels[channel];
  const Instrument& instrument = *c.instrument;
  const DrumKind drum = instrument.drumKind();
  channelVolume[channel] = static_cast<uint8_t>(std::min<int>(instrument.volume, 64));
  // A drum has one pitch: detune splits nothing.
  c.detuneUp = 0;
  c.detuneDown = 0;
  // With percussion off the drum's slots are channels 7-9's second pairs: it plays nothing.
  if (!tune.percussion) return;
  drumOwner[drum] = static_cast<int8_t>(channel);
  const DrumPlace& place = drumPlaces[drum];
  // 0xC6-0xC8: the outputs of the channel's drums (the hi-hat and the snare drum share 0xC7, the
  // tom and the top cymbal 0xC8); only the bass drum hears the feedback and the connection, set
  // for algorithm 1: its operator 1 alone, not heard.
  uint8_t outputs = static_cast<uint8_t>(((instrument.panning[0] ^ 3) & 3) << 4);
  if (drum == drumBass) {
    outputs |= static_cast<uint8_t>(((instrument.feedback[0] & 7) << 1) |
                                    (instrument.algorithm == 1 ? 1 : 0));
  }
  setRegister(static_cast<uint16_t>(0xC0 + place.channel), outputs);
  for (int op = 0; op < 2; ++op) {
    if (place.slots[op] < 0) continue;
    writeOperator(place.slots[op], instrument, op, instrument.operators[static_cast<size_t>(op)]);
  }
}

void Replayer::writeDrumPitch(int channel, int frequency, int octave) {
  const uint16_t p = drumPlaces[drumOf(channel)].channel;
  setRegister(static_cast<uint16_t>(0xA0 + p), static_cast<uint8_t>(frequency & 0xFF));
  // The channel key stays up: down, it would hold both of the channel's drums down.
  setRegister(static_cast<uint16_t>(0xB0 + p),
              static_cast<uint8_t>((registerShadow[0xB0 + p] & 0xC0) | ((frequency >> 8) & 3) |
                                   ((octave & 7) << 2)));
}

void Replayer::keyDrum(DrumKind drum) {
  const uint8_t rhythm = registerShadow[rhythmRegister];
  if (rhythm & drumKeyBit(drum)) return;
  setRegister(rhythmRegister, static_cast<uint8_t>(rhythm | drumKeyBit(drum)));
}

void Replayer::restrikeDrum(DrumKind drum) {
  const uint8_t rhythm = registerShadow[rhythmRegister];
  setRegister(rhythmRegister, static_cast<uint8_t>(rhythm & ~drumKeyBit(drum)));
  setRegister(rhythmRegister, static_cast<uint8_t>(rhythm | drumKeyBit(drum)));
}

void Replayer::releaseDrums(int channel) {
  const uint8_t rhythm = registerShadow[rhythmRegister];
  uint8_t lifted = rhythm;
  for (int drum = drumBass; drum <= drumHiHat; ++drum) {
    if (channel < 0 || drumOwner[drum] == channel)
      lifted &= static_cast<uint8_t>(~drumKeyBit(drum));
  }
  if (lifted != rhythm) setRegister(rhythmRegister, lifted);
}
