// Channel connection schemes, the native frame with its oscillators, resampling, and the pitch of
// rendered notes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chip/fmChip.h"
#include "tests/chip/chipPitch.h"

namespace {
std::unique_ptr<FmChip> newChip(int32_t rate = 48000) {
  return std::make_unique<FmChip>(rate);
}

// A square wave at full level, held: its sign follows bit 9 of the phase index.
void holdSquare(FmOperator& op) {
  op.waveform = 6;
  op.multiplier = 2;  // multiple 1
  op.envelopeState = envelopeSustain;
  op.sustainMode = true;
  op.envelopeLevel = 0;
}

TEST(ChipChannel, ConnectionSchemes) {
  // With no phase movement each square operator outputs 4084, or -4085 when its modulation
  // input has bit 9 set (4084 has, -4085 has not), so every scheme gives its own sum.
  struct Case {
    bool fourOperators;
    int connection, pairConnection, sum;
  };
  const std::vector<Case> cases = {
      {false, 0, 0, -4085}, {false, 1, 0, 8168}, {true, 0, 0, -4085},
      {true, 1, 0, 8168},   {true, 0, 1, -8170}, {true, 1, 1, 4083},
  };
  for (const Case& c : cases) {
    auto chip = newChip();
    for (FmOperator& op : chip->operators) holdSquare(op);
    chip->writeRegister(0x104, c.fourOperators ? 0x01 : 0x00);
    chip->writeRegister(0xC0, static_cast<uint8_t>(0x30 | c.connection));
    chip->writeRegister(0xC3, static_cast<uint8_t>(0x30 | c.pairConnection));
    int16_t left, right;
    chip->channels[0].computeChannel(left, right);
    EXPECT_EQ(left, c.sum) << "four " << c.fourOperators << " c1 " << c.connection << " c2 "
                           << c.pairConnection;
    EXPECT_EQ(right, c.sum);
  }
}

TEST(ChipChannel, PanningSelectsSidesButOperatorsRunOn) {
  auto chip = newChip();
  for (FmOperator& op : chip->operators) holdSquare(op);
  chip->writeRegister(0xC0, 0x11);  // left only, additive
  int16_t left, right;
  chip->channels[0].computeChannel(left, right);
  EXPECT_EQ(left, 8168);
  EXPECT_EQ(right, 0);

  chip = newChip();
  chip->writeRegister(0xC0, 0x00);
  chip->writeRegister(0x23, 0x01);
  chip->writeRegister(0x63, 0x50);
  chip->writeRegister(0xA0, 0x40);
  chip->writeRegister(0xB0, 0x20);
  const FmOperator& carrier = chip->operators[3];
  for (int i = 0; i < 200; ++i) chip->generateFrame();
  EXPECT_LT(carrier.envelopeLevel, 511);
  EXPECT_EQ(carrier.phase, 200u * 0x40);
  EXPECT_EQ(chip->currentLeft, 0);
  EXPECT_EQ(chip->currentRight, 0);
}

TEST(ChipChannel, SecondHalfOfAFourOperatorChannelIsSilentAndAdvancesOnce) {
  auto chip = newChip();
  for (FmOperator& op : chip->operators) holdSquare(op);
  chip->writeRegister(0x104, 0x01);
  chip->writeRegister(0xC3, 0x31);
  chip->writeRegister(0xA0, 0x10);
  chip->writeRegister(0xA3, 0x77);  // the second half's own frequency plays no part in the phase
  int16_t left, right;
  chip->channels[3].computeChannel(left, right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(chip->operators[6].phase, 0u);
  chip->generateFrame();
  EXPECT_EQ(chip->operators[6].phase, 0x10u);
  EXPECT_EQ(chip->operators[9].phase, 0x10u);
}

TEST(ChipChannel, VibratoOffsets) {
  // Deep: the top three frequency bits (7) over the eight positions; shallow halves them first.
  const int deep[8] = {0, 3, 7, 3, 0, -3, -7, -3};
  const int shallow[8] = {0, 1, 3, 1, 0, -1, -3, -1};
  for (bool isDeep : {true, false}) {
    for (int position = 0; position < 8; ++position) {
      for (int block : {0, 4}) {
        auto chip = newChip();
        chip->writeRegister(0xBD, isDeep ? 0x40 : 0x00);
        chip->writeRegister(0x20, 0x41);  // slot 0: vibrato, multiple 1
        chip->writeRegister(0x23, 0x01);  // slot 3: no vibrato
        chip->writeRegister(0xA0, 0xFF);
        chip->writeRegister(0xB0, static_cast<uint8_t>((block << 2) | 3));
        for (int frame = 0; frame < 1024 * position; ++frame) chip->generateFrame();
        ASSERT_EQ(chip->vibratoPosition, position);
        chip->operators[0].phase = chip->operators[3].phase = 0;
        int16_t left, right;
        chip->channels[0].computeChannel(left, right);
        const uint32_t step = 0x3FFu << block;
        const int offset = (isDeep ? deep : shallow)[position] * (1 << block);
        EXPECT_EQ(chip->operators[0].phase, step + static_cast<uint32_t>(offset))
            << "deep " << isDeep << " position " << position << " block " << block;
        EXPECT_EQ(chip->operators[3].phase, step);
      }
    }
  }
}

TEST(ChipFrame, ManyLoudChannelsClip) {
  auto chip = newChip();
  for (FmOperator& op : chip->operators) holdSquare(op);
  for (int bank : {0x000, 0x100}) {
    for (int k = 0; k < 9; ++k) chip->writeRegister(static_cast<uint16_t>(bank | (0xC0 + k)), 0x31);
  }
  chip->generateFrame();
  EXPECT_EQ(chip->currentLeft, 32767);
  EXPECT_EQ(chip->currentRight, 32767);
  // Into the negative half of every operator: 18 * 2 * -4085 clamps too.
  for (FmOperator& op : chip->operators) op.phase = 0x200u << 10;
  chip->generateFrame();
  EXPECT_EQ(chip->previousLeft, 32767);
  EXPECT_EQ(chip->currentLeft, -32768);
  EXPECT_EQ(chip->currentRight, -32768);
}

TEST(ChipFrame, ClockAndOscillators) {
  auto chip = newChip();
  chip->writeRegister(0xBD, 0xC0);
  struct Expect {
    int frames, tremoloLevel, vibratoPosition;
  };
  // Triangle of 13440 frames peaking at 6720 (26 steps deep); vibrato moves every 1024 frames.
  const std::vector<Expect> expectations = {
      {1, 0, 0},     {255, 0, 0},   {256, 1, 0},   {1023, 3, 0},  {1024, 4, 1},  {6720, 26, 6},
      {6721, 26, 6}, {8192, 20, 0}, {13439, 0, 5}, {13440, 0, 5}, {13696, 1, 5},
  };
  int done = 0;
  for (const Expect& e : expectations) {
    while (done < e.frames) {
      chip->generateFrame();
      ++done;
    }
    EXPECT_EQ(chip->clock, e.frames);
    EXPECT_EQ(chip->tremoloLevel, e.tremoloLevel) << "after " << e.frames;
    EXPECT_EQ(chip->vibratoPosition, e.vibratoPosition) << "after " << e.frames;
  }
  // Shallow tremolo is a quarter, from the next frame on.
  chip->writeRegister(0xBD, 0x00);
  while (done < 6720 + 13440) {
    chip->generateFrame();
    ++done;
  }
  EXPECT_EQ(chip->tremoloLevel, 6);
  for (int i = 0; i < 65536 - 6720 - 13440; ++i) chip->generateFrame();
  EXPECT_EQ(chip->clock, 0);
}

TEST(ChipSample, FirstSampleAfterResetIsSilence) {
  auto chip = newChip();
  for (FmOperator& op : chip->operators) holdSquare(op);
  chip->writeRegister(0xC0, 0x31);
  int16_t left = 1, right = 1;
  chip->sample(left, right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(chip->clock, 0);
  chip->sample(left, right);
  EXPECT_EQ(chip->clock, 1);
  EXPECT_GT(left, 0);
}

TEST(ChipSample, NativeRateReturnsThePreviousFrame) {
  auto sampled = newChip(nativeRate);
  auto native = newChip(nativeRate);
  for (FmChip* chip : {sampled.get(), native.get()}) {
    chip->writeRegister(0x20, 0x21);
    chip->writeRegister(0x23, 0x23);
    chip->writeRegister(0x63, 0xF0);
    chip->writeRegister(0x60, 0xF0);
    chip->writeRegister(0xC0, 0x3E);
    chip->writeRegister(0xA0, 0x98);
    chip->writeRegister(0xB0, 0x31);
  }
  int16_t left, right;
  sampled->sample(left, right);
  EXPECT_EQ(left, 0);
  for (int i = 0; i < 500; ++i) {
    native->generateFrame();
    sampled->sample(left, right);
    ASSERT_EQ(left, native->previousLeft) << "frame " << i;
    ASSERT_EQ(right, native->previousRight) << "frame " << i;
  }
  EXPECT_EQ(sampled->clock, native->clock);
}

TEST(ChipSample, RateConversionSpacingAndRounding) {
  auto chip = newChip(48000);
  int16_t left, right;
  for (int i = 0; i < 48001; ++i) chip->sample(left, right);
  // One second of output consumed exactly one second of native frames.
  EXPECT_EQ(chip->clock, nativeRate % 65536);
  EXPECT_EQ(chip->rateAccumulator, 49716);

  // The interpolation truncates toward zero: -7 * 1 / 48000 is 0, not -1.
  chip->rateAccumulator = 1;
  chip->currentLeft = -7;
  chip->previousLeft = 0;
  chip->currentRight = 30000;
  chip->previousRight = -30000;
  chip->sample(left, right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, (30000 * 1 - 30000 * 47999) / 48000);
  EXPECT_EQ(chip->rateAccumulator, 1 + 49716);
}

// Renders one held carrier and measures its pitch from the upward zero crossings.
double measurePitch(int frequencyNumber, int block, int multipleField) {
  auto chip = newChip(48000);
  chip->writeRegister(0x60, 0x00);  // the modulator never leaves silence
  chip->writeRegister(0x23, static_cast<uint8_t>(0x20 | multipleField));
  chip->writeRegister(0x63, 0xF0);
  chip->writeRegister(0xC0, 0x30);
  chip->writeRegister(0xA0, static_cast<uint8_t>(frequencyNumber & 0xFF));
  chip->writeRegister(0xB0, static_cast<uint8_t>(0x20 | (block << 2) | (frequencyNumber >> 8)));
  return zeroCrossingPitch(*chip, 2 * 48000);
}

TEST(ChipSample, PitchOfRenderedNotes) {
  struct Case {
    int frequencyNumber, block, multipleField;
    double multiple;
  };
  const std::vector<Case> cases = {
      {580, 4, 1, 1.0},   {580, 5, 0, 0.5},   {0x200, 2, 2, 2.0},
      {0x3FF, 6, 1, 1.0}, {100, 3, 15, 15.0},
  };
  for (const Case& c : cases) {
    const double expected = c.frequencyNumber * std::ldexp(1.0, c.block) * c.multiple * nativeRate /
                            std::ldexp(1.0, 20);
    EXPECT_NEAR(measurePitch(c.frequencyNumber, c.block, c.multipleField), expected,
                expected * 2e-4)
        << "frequency " << c.frequencyNumber << " block " << c.block;
  }
  // A4: frequency number 580 in block 4 is 440 Hz within a hundredth.
  EXPECT_NEAR(measurePitch(580, 4, 1), 440.0, 0.02);
}
}  // namespace
