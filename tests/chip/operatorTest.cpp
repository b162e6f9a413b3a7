// One operator: rate timings, envelope steps, waveforms, attenuation and feedback.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chip/fmChip.h"
#include "chip/tables.h"

namespace {
// The last step of the operator: log attenuation to a linear sample.
int linear(int m, bool negative) {
  const int v = ((expTable[m & 0xFF] + 1024) >> (m >> 8)) * 2;
  return negative ? ~v : v;
}

class OperatorTest : public ::testing::Test {
 protected:
  std::unique_ptr<FmChip> chip = std::make_unique<FmChip>(48000);
  FmOperator& op = chip->operators[0];

  // A held note at full level: sustain mode keeps the envelope where it is.
  void holdAtFullLevel() {
    op.envelopeState = envelopeSustain;
    op.sustainMode = true;
    op.envelopeLevel = 0;
  }
  // The output at phase index x, with no phase movement.
  int outputAt(int waveform, int x) {
    op.waveform = static_cast<uint16_t>(waveform);
    op.phase = static_cast<uint32_t>(x) << 10;
    return op.computeOutput(0, 0, 0, 0);
  }
  void setKeyScaleNumber(int block, int frequency) {
    chip->writeRegister(0xA0, static_cast<uint8_t>(frequency & 0xFF));
    chip->writeRegister(0xB0, static_cast<uint8_t>((block << 2) | (frequency >> 8)));
  }
};

TEST_F(OperatorTest, LinearStepAnchors) {
  EXPECT_EQ(linear(0, false), 4084);
  EXPECT_EQ(linear(0, true), -4085);
  // A silent half-wave at zero attenuation reads logSineTable[0]: 2137 gives 12.
  EXPECT_EQ(linear(2137, false), 12);
  EXPECT_EQ(linear(8191, false), 0);
  EXPECT_EQ(linear(8191, true), -1);
}

TEST_F(OperatorTest, Waveforms) {
  struct Case {
    int waveform, x, m;
    bool negative;
  };
  const int quiet = logSineTable[0];
  const int mid = logSineTable[0x80];
  const std::vector<Case> cases = {
      {0, 0x000, quiet, false}, {0, 0x0FF, 0, false},      {0, 0x100, 0, false},
      {0, 0x17F, mid, false},   {0, 0x200, quiet, true},   {0, 0x37F, mid, true},
      {1, 0x17F, mid, false},   {1, 0x200, quiet, false},  {1, 0x3FF, quiet, false},
      {2, 0x37F, mid, false},   {2, 0x2FF, 0, false},      {3, 0x07F, logSineTable[0x7F], false},
      {3, 0x17F, quiet, false}, {3, 0x27F, logSineTable[0x7F], false},
      {3, 0x380, quiet, false}, {4, 0x000, quiet, false},  {4, 0x040, mid, false},
      {4, 0x07F, logSineTable[0xFE], false},               {4, 0x080, logSineTable[0xFE], false},
      {4, 0x140, mid, true},    {4, 0x240, quiet, false},  {5, 0x040, mid, false},
      {5, 0x0C0, logSineTable[0x7F], false},               {5, 0x140, mid, false},
      {5, 0x240, quiet, false}, {6, 0x000, 0, false},      {6, 0x1FF, 0, false},
      {6, 0x200, 0, true},      {6, 0x3FF, 0, true},       {7, 0x000, 0, false},
      {7, 0x1FF, 4088, false},  {7, 0x200, 4088, true},    {7, 0x3FF, 0, true},
  };
  holdAtFullLevel();
  for (const Case& c : cases) {
    EXPECT_EQ(outputAt(c.waveform, c.x), linear(c.m, c.negative))
        << "waveform " << c.waveform << " x 0x" << std::hex << c.x;
  }
  EXPECT_EQ(outputAt(6, 0x000), 4084);
  EXPECT_EQ(outputAt(6, 0x300), -4085);
  EXPECT_EQ(outputAt(1, 0x300), 12);
}

TEST_F(OperatorTest, AttenuationSumsAndClamps) {
  holdAtFullLevel();
  op.totalLevel = 4 * 10;
  EXPECT_EQ(outputAt(6, 0), linear(10 * 32, false));
  op.keyScaleLevel = 3;
  op.tremoloEnable = true;
  chip->tremoloLevel = 5;
  op.envelopeLevel = 7;
  EXPECT_EQ(outputAt(0, 0x0FF), linear((40 + 3 + 5 + 7) * 8, false));
  op.tremoloEnable = false;
  EXPECT_EQ(outputAt(0, 0x0FF), linear((40 + 3 + 7) * 8, false));
  // The loudest silent half and the most attenuation: clamped to 8191, a silent -1.
  op.totalLevel = 252;
  op.keyScaleLevel = 224;
  op.envelopeLevel = 511;
  EXPECT_EQ(outputAt(0, 0x200), -1);
  EXPECT_EQ(outputAt(0, 0x000), 0);
}

TEST_F(OperatorTest, PhaseAdvancesByStepTimesMultiple) {
  holdAtFullLevel();
  op.multiplier = 30;  // multiple 15
  op.phase = 0;
  op.computeOutput(1000, 0, 0, 0);
  EXPECT_EQ(op.phase, 15000u);
  op.multiplier = 1;  // multiple one half
  op.computeOutput(1001, 0, 0, 0);
  EXPECT_EQ(op.phase, 15500u);
  // Vibrato only reaches operators that have it enabled; it may subtract.
  op.computeOutput(1000, -8, 0, 0);
  EXPECT_EQ(op.phase, 16000u);
  op.vibratoEnable = true;
  op.computeOutput(1000, -8, 0, 0);
  EXPECT_EQ(op.phase, 16496u);
  // The phase wraps at 2^32.
  op.phase = 0xFFFFFFF0u;
  op.multiplier = 2;
  op.computeOutput(0x20, 0, 0, 0);
  EXPECT_EQ(op.phase, 0x10u);
}

TEST_F(OperatorTest, RateTimings) {
  struct Case {
    int rate, block, frequency;
    bool keyScaleRate;
    int shift, mask, add, patternRow;
  };
  // Key scale number = block * 2 + frequency bit 8.
  const std::vector<Case> cases = {
      {0, 0, 0, false, 12, 4095, 1, 0},   {5, 6, 0x100, false, 7, 127, 1, 3},
      {11, 1, 0, true, 1, 1, 1, 2},       {12, 0, 0, false, 0, 0, 1, 0},
      {13, 3, 0, true, 0, 0, 4, 2},       {14, 7, 0x100, true, 0, 0, 32, 3},
      {15, 7, 0x100, true, 0, 0, 64, 3},  {1, 7, 0x100, false, 11, 2047, 1, 3},
  };
  for (const Case& c : cases) {
    setKeyScaleNumber(c.block, c.frequency);
    chip->writeRegister(0x20, c.keyScaleRate ? 0x10 : 0x00);
    chip->writeRegister(0x60, static_cast<uint8_t>(c.rate));  // decay rate
    const EnvelopeTiming& t = op.decayTiming;
    EXPECT_EQ(t.shift, c.shift) << "rate " << c.rate;
    EXPECT_EQ(t.mask, c.mask) << "rate " << c.rate;
    EXPECT_EQ(t.add, c.add) << "rate " << c.rate;
    EXPECT_EQ(t.pattern, envelopePatterns[c.patternRow]) << "rate " << c.rate;
  }
  // Attack rate 14 with key scale number 15 and key scale rate: high 17, add 32. Rate 15 jumps.
  setKeyScaleNumber(7, 0x100);
  chip->writeRegister(0x20, 0x10);
  chip->writeRegister(0x60, 0xE0);
  EXPECT_EQ(op.attackTiming.add, 32);
  chip->writeRegister(0x60, 0xF0);
  EXPECT_EQ(op.attackTiming.add, 4095);
  setKeyScaleNumber(0, 0);
  EXPECT_EQ(op.attackTiming.add, 4095);
}

TEST_F(OperatorTest, AttackCurve) {
  chip->writeRegister(0x60, 0xC0);  // attack 12 with key scale 0: every frame, steps 0, 1, 0, 1...
  op.envelopeState = envelopeAttack;
  op.envelopeLevel = 511;
  const std::vector<int> levels = {511, 447, 447, 391, 391, 342};
  for (size_t frame = 0; frame < levels.size(); ++frame) {
    chip->clock = static_cast<uint16_t>(frame);
    op.computeOutput(0, 0, 0, 0);
    EXPECT_EQ(op.envelopeLevel, levels[frame]) << "frame " << frame;
  }
  int frames = 0;
  while (op.envelopeState == envelopeAttack && frames < 1000) {
    chip->clock = static_cast<uint16_t>(++frames);
    op.computeOutput(0, 0, 0, 0);
  }
  EXPECT_EQ(op.envelopeState, envelopeDecay);
  EXPECT_EQ(op.envelopeLevel, 0);
}

TEST_F(OperatorTest, AttackRateZeroFreezes) {
  op.envelopeState = envelopeAttack;
  op.envelopeLevel = 300;
  for (int frame = 0; frame < 5000; ++frame) {
    chip->clock = static_cast<uint16_t>(frame);
    op.computeOutput(0, 0, 0, 0);
  }
  EXPECT_EQ(op.envelopeLevel, 300);
  EXPECT_EQ(op.envelopeState, envelopeAttack);
}

TEST_F(OperatorTest, FastestAttackFinishesAtTheFirstOpenGate) {
  op.envelopeState = envelopeAttack;
  op.envelopeLevel = 50;
  chip->writeRegister(0x60, 0xF0);
  op.computeOutput(0, 0, 0, 0);
  EXPECT_EQ(op.envelopeState, envelopeDecay);
  EXPECT_EQ(op.envelopeLevel, 0);
  // From deep down the step overshoots; the sum is kept in 16 bits as it falls.
  op.envelopeState = envelopeAttack;
  op.envelopeLevel = 511;
  chip->clock = 0;  // pattern row 0 at position 0 shifts by 1: step 2047
  op.computeOutput(0, 0, 0, 0);
  EXPECT_EQ(op.envelopeLevel, static_cast<int16_t>(511 + ((2047 * -512) >> 3)));
  EXPECT_EQ(op.envelopeLevel, 575);
  EXPECT_EQ(op.envelopeState, envelopeAttack);
}

TEST_F(OperatorTest, DecayToSustainLevelZeroAtFirstOpenGate) {
  chip->writeRegister(0x60, 0x01);  // decay 1: the gate opens every 2048 frames
  op.envelopeState = envelopeDecay;
  op.envelopeLevel = 0;
  op.sustainLevel = 0;
  chip->clock = 1;
  op.computeOutput(0, 0, 0, 0);
  EXPECT_EQ(op.envelopeState, envelopeDecay);
  chip->clock = 2048;
  op.computeOutput(0, 0, 0, 0);
  EXPECT_EQ(op.envelopeState, envelopeSustain);
  EXPECT_EQ(op.envelopeLevel, 0);
}

TEST_F(OperatorTest, DecayStopsAtTheSustainLevel) {
  chip->writeRegister(0x60, 0x0F);  // decay 15: high 15, add 8 every frame
  chip->writeRegister(0x80, 0x10);  // sustain level 16
  op.envelopeState = envelopeDecay;
  op.envelopeLevel = 0;
  chip->clock = 1;  // row 0 at position 1: no shift
  op.computeOutput(0, 0, 0, 0);
  EXPECT_EQ(op.envelopeLevel, 8);
  op.computeOutput(0, 0, 0, 0);
  EXPECT_EQ(op.envelopeLevel, 16);
  EXPECT_EQ(op.envelopeState, envelopeSustain);
}

TEST_F(OperatorTest, SustainWithoutSustainModeFadesAtTheReleaseRate) {
  chip->writeRegister(0x80, 0x0F);  // release 15: add 8
  op.envelopeState = envelopeSustain;
  op.envelopeLevel = 100;
  chip->clock = 1;
  op.computeOutput(0, 0, 0, 0);
  EXPECT_EQ(op.envelopeLevel, 108);
  EXPECT_EQ(op.envelopeState, envelopeSustain);
  op.sustainMode = true;
  op.computeOutput(0, 0, 0, 0);
  EXPECT_EQ(op.envelopeLevel, 108);
}

TEST_F(OperatorTest, ReleaseToSilenceClearsTheOutputsAtOnce) {
  chip->writeRegister(0x80, 0x0F);
  op.envelopeState = envelopeRelease;
  op.envelopeLevel = 505;
  op.waveform = 6;  // would be loud at any level below 511
  op.output = 100;
  op.previousOutput = -100;
  chip->clock = 1;
  EXPECT_EQ(op.computeOutput(0, 0, 0, 0), 0);
  EXPECT_EQ(op.envelopeLevel, 511);
  EXPECT_EQ(op.envelopeState, envelopeOff);
  EXPECT_EQ(op.output, 0);
  EXPECT_EQ(op.previousOutput, 0);
  // Off: silent, but the phase keeps running.
  EXPECT_EQ(op.computeOutput(0x100, 0, 0, 0), 0);
  EXPECT_EQ(op.phase, 0x80u);
}

TEST_F(OperatorTest, FeedbackUsesTheLastTwoOutputs) {
  holdAtFullLevel();
  op.phase = 0;
  op.output = 4084;
  op.previousOutput = 4084;
  // (4084 + 4084) >> 2 = 2042 steps: index 0x3FA, the negative half mirrored to entry 5.
  EXPECT_EQ(op.computeOutput(0, 0, 0, 2), linear(logSineTable[5], true));
  EXPECT_EQ(op.previousOutput, 4084);
  // Negative sums shift arithmetically: -8170 >> 2 = -2043, index 5.
  op.phase = 0;
  op.output = -4085;
  op.previousOutput = -4085;
  EXPECT_EQ(op.computeOutput(0, 0, 0, 2), linear(logSineTable[5], false));
  // Without a shift there is no feedback at all.
  op.phase = 0;
  EXPECT_EQ(op.computeOutput(0, 0, 0, 0), linear(logSineTable[0], false));
}

TEST_F(OperatorTest, ModulationIsAddedUnscaled) {
  holdAtFullLevel();
  for (int modulation : {0, 1024, -1024, 2048}) {
    op.phase = 0x40u << 10;
    EXPECT_EQ(op.computeOutput(0, 0, static_cast<int16_t>(modulation), 0),
              linear(logSineTable[0x40], false))
        << "modulation " << modulation;
  }
  op.phase = 0x40u << 10;
  EXPECT_EQ(op.computeOutput(0, 0, 0x200, 0), linear(logSineTable[0x40], true));
}
}  // namespace
