// The FM chip model: three plain records (chip, channel, operator), written only through
// FmChip::writeRegister and read only through FmChip::sample. Always in OPL3 mode: 18 two-operator
// channels, six of which can pair into four-operator channels, stereo, all eight waveforms.
// Every width below is part of the arithmetic; the model is bit-exact, so do not widen them.
#pragma once

#include <cstdint>

struct FmChip;
struct FmChannel;

// Frames per second of the chip's own clock; every frequency and rate is defined per native frame.
inline constexpr int32_t nativeRate = 49716;

enum EnvelopeState : int32_t {
  envelopeOff = -1,
  envelopeAttack = 0,
  envelopeDecay = 1,
  envelopeSustain = 2,
  envelopeRelease = 3,
};

// How often and by how much one envelope phase steps: the gate opens when (clock & mask) == 0,
// the step is add >> pattern[(clock >> shift) & 7].
struct EnvelopeTiming {
  uint16_t shift = 0;
  uint16_t mask = 0;
  uint16_t add = 0;
  const uint16_t* pattern = nullptr;
};

struct FmOperator {
  FmChip* chip = nullptr;
  FmChannel* channel = nullptr;  // the channel whose operators[0] or [1] this is
  uint32_t phase = 0;            // one waveform period is 2^20
  uint16_t waveform = 0;
  uint16_t multiplier = 1;  // twice the frequency multiple
  int32_t envelopeState = envelopeOff;
  int16_t envelopeLevel = 511;  // attenuation in envelope steps, 0 loudest, 511 silent
  uint16_t totalLevel = 0;      // register value * 4, in envelope steps
  uint16_t attackRate = 0;
  uint16_t decayRate = 0;
  uint16_t sustainLevel = 0;  // in envelope steps
  uint16_t releaseRate = 0;
  EnvelopeTiming attackTiming;
  EnvelopeTiming decayTiming;
  EnvelopeTiming releaseTiming;
  uint16_t keyScaleShift = 0;
  uint16_t keyScaleLevel = 0;  // in envelope steps
  int16_t output = 0;
  int16_t previousOutput = 0;
  bool keyOn = false;
  bool keyScaleRate = false;
  bool sustainMode = false;
  bool tremoloEnable = false;
  bool vibratoEnable = false;

  void setKey(bool on);
  void updateRates();
  void updateKeyScaleLevel();
  inline bool stepEnvelope(uint16_t clock);
  // One native frame of this operator. Defined in chip/operatorOutput.h so that the channel loop
  // can inline it.
  inline int16_t computeOutput(uint32_t phaseStep, int16_t vibratoOffset, int16_t modulation,
                               uint16_t feedbackShift);
};

struct FmChannel {
  FmOperator* operators[4] = {nullptr, nullptr, nullptr, nullptr};
  FmChip* chip = nullptr;
  uint16_t frequencyNumber = 0;  // 10 bits
  uint16_t block = 0;            // 0-7
  uint32_t phaseStep = 0;        // always frequencyNumber << block
  uint16_t keyScaleNumber = 0;   // 0-15
  uint16_t feedbackShift = 0;    // 0 for no feedback, else 9 - register field (8..2)
  uint16_t connection = 0;       // 0 frequency modulation, 1 additive
  FmChannel* pair = nullptr;     // channel n+3 while this channel leads a four-operator channel
  bool enabled = true;           // false while this is the second half of a four-operator channel
  bool leftEnable = false;
  bool rightEnable = false;
  // This frame's vibrato offset to the phase step; follows the frequency, the block, the vibrato
  // depth and the vibrato position, and is recomputed whenever one of them changes.
  int16_t vibratoOffset = 0;

  void setKey(bool on);
  void updateFrequency();
  void updateVibrato();
  // One native frame of this channel; in chip/channelOutput.h so that the frame loop inlines it.
  inline void computeChannel(int16_t& left, int16_t& right);
};

struct FmChip {
  int32_t outputRate = nativeRate;
  int32_t rateAccumulator = 0;
  int16_t previousLeft = 0;
  int16_t previousRight = 0;
  int16_t currentLeft = 0;
  int16_t currentRight = 0;
  FmChannel channels[18];
  FmOperator operators[36];
  uint16_t clock = 0;              // native frames, wraps at 65536; drives envelope timing
  uint16_t tremoloPosition = 0;    // 0-13439
  uint16_t tremoloLevel = 0;       // in envelope steps, 0-26 (0-6 when shallow)
  uint16_t vibratoTick = 0;        // 0-1023
  uint16_t vibratoPosition = 0;    // 0-7
  bool noteSelect = false;
  bool tremoloDeep = false;
  bool vibratoDeep = false;

  explicit FmChip(int32_t rate);
  // The channels and operators point into this object, so it is never copied or moved.
  FmChip(const FmChip&) = delete;
  FmChip& operator=(const FmChip&) = delete;

  void reset(int32_t rate);
  void writeRegister(uint16_t reg, uint8_t value);
  void sample(int16_t& left, int16_t& right);
  void generateFrame();

 private:
  void updateVibratoOffsets();
  void writeConnectionSelect(uint8_t value);
  void writeNoteSelect(uint8_t value);
  void writeChannelRegister(uint16_t reg, uint8_t value);
  void writeOperatorRegister(uint16_t reg, uint8_t value);
};

#include "chip/operatorOutput.h"
#include "chip/channelOutput.h"
