// Register decoding, wiring and key handling of the chip model.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "chip/fmChip.h"

namespace {
using ChipBytes = std::array<unsigned char, sizeof(FmChip)>;

ChipBytes snapshot(const FmChip& chip) {
  ChipBytes bytes;
  std::memcpy(bytes.data(), static_cast<const void*>(&chip), sizeof(FmChip));
  return bytes;
}

std::unique_ptr<FmChip> newChip() { return std::make_unique<FmChip>(48000); }

TEST(ChipRegisters, ConstructionState) {
  auto chip = newChip();
  EXPECT_EQ(chip->outputRate, 48000);
  EXPECT_EQ(std::make_unique<FmChip>(0)->outputRate, nativeRate);
  for (const FmChannel& channel : chip->channels) {
    EXPECT_EQ(channel.chip, chip.get());
    EXPECT_TRUE(channel.enabled);
    EXPECT_FALSE(channel.leftEnable || channel.rightEnable);
    EXPECT_EQ(channel.pair, nullptr);
  }
  for (const FmOperator& op : chip->operators) {
    EXPECT_EQ(op.chip, chip.get());
    EXPECT_EQ(op.envelopeState, envelopeOff);
    EXPECT_EQ(op.envelopeLevel, 511);
    EXPECT_EQ(op.multiplier, 1);
    // Rates of 0 with key scale number 0: high 0, so the slowest timing.
    EXPECT_EQ(op.attackTiming.shift, 12);
    EXPECT_EQ(op.attackTiming.mask, 4095);
    EXPECT_EQ(op.attackTiming.add, 1);
  }
}

TEST(ChipRegisters, WiringLeavesUpperSlotsWithChannelNPlus3) {
  auto chip = newChip();
  const int leads[6] = {0, 1, 2, 9, 10, 11};
  const int firstSlot[6] = {0, 1, 2, 18, 19, 20};
  for (int i = 0; i < 6; ++i) {
    const FmChannel& lead = chip->channels[leads[i]];
    const FmChannel& partner = chip->channels[leads[i] + 3];
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(lead.operators[k], &chip->operators[firstSlot[i] + 3 * k]);
    }
    EXPECT_EQ(lead.operators[0]->channel, &lead);
    EXPECT_EQ(lead.operators[1]->channel, &lead);
    EXPECT_EQ(lead.operators[2]->channel, &partner);
    EXPECT_EQ(lead.operators[3]->channel, &partner);
    EXPECT_EQ(partner.operators[0], lead.operators[2]);
    EXPECT_EQ(partner.operators[1], lead.operators[3]);
    EXPECT_EQ(partner.operators[2], nullptr);
    EXPECT_EQ(partner.operators[3], nullptr);
  }
  EXPECT_EQ(chip->channels[7].operators[0], &chip->operators[13]);
  EXPECT_EQ(chip->channels[17].operators[1], &chip->operators[35]);
}

struct DecodeCase {
  const char* name;
  uint16_t reg;
  uint8_t value;
  std::function<bool(const FmChip&)> holds;
};

TEST(ChipRegisters, DecodesEachField) {
  const std::vector<DecodeCase> cases = {
      {"0x20 flags and multiple", 0x20, 0xFF,
       [](const FmChip& c) {
         const FmOperator& op = c.operators[0];
         return op.tremoloEnable && op.vibratoEnable && op.sustainMode && op.keyScaleRate &&
                op.multiplier == 30;
       }},
      {"0x20 multiple 0 is a half", 0x35, 0x00,
       [](const FmChip& c) { return c.operators[17].multiplier == 1; }},
      {"0x20 second bank adds 18", 0x128, 0x0B,
       [](const FmChip& c) { return c.operators[24].multiplier == 20 && c.operators[6].multiplier == 1; }},
      {"0x40 total level times 4", 0x43, 0x3F,
       [](const FmChip& c) { return c.operators[3].totalLevel == 252; }},
      {"0x40 key scale field 1 is shift 2", 0x43, 0x40,
       [](const FmChip& c) { return c.operators[3].keyScaleShift == 2; }},
      {"0x40 key scale field 2 is shift 1", 0x43, 0x80,
       [](const FmChip& c) { return c.operators[3].keyScaleShift == 1; }},
      {"0x40 key scale field 3 is shift 0", 0x43, 0xC0,
       [](const FmChip& c) { return c.operators[3].keyScaleShift == 0; }},
      {"0x40 key scale field 0 is shift 15", 0x43, 0x00,
       [](const FmChip& c) { return c.operators[3].keyScaleShift == 15; }},
      {"0x60 attack and decay", 0x75, 0xA5,
       [](const FmChip& c) { return c.operators[17].attackRate == 10 && c.operators[17].decayRate == 5; }},
      {"0x80 sustain and release", 0x88, 0x37,
       [](const FmChip& c) { return c.operators[6].sustainLevel == 48 && c.operators[6].releaseRate == 7; }},
      {"0x80 sustain 15 is 496, not 240", 0x88, 0xF0,
       [](const FmChip& c) { return c.operators[6].sustainLevel == 496; }},
      {"0xE0 waveform uses three bits", 0x1F5, 0xFF,
       [](const FmChip& c) { return c.operators[35].waveform == 7; }},
      {"0xA0 low frequency bits and phase step", 0xA4, 0x81,
       [](const FmChip& c) { return c.channels[4].frequencyNumber == 0x81 && c.channels[4].phaseStep == 0x81; }},
      {"0xB0 block and high frequency bits", 0x1B8, 0x1F,
       [](const FmChip& c) {
         const FmChannel& ch = c.channels[17];
         return ch.block == 7 && ch.frequencyNumber == 0x300 && ch.phaseStep == (0x300u << 7) &&
                ch.keyScaleNumber == 15 && c.operators[32].keyOn == false;
       }},
      {"0xC0 panning, feedback, connection", 0xC2, 0x3F,
       [](const FmChip& c) {
         const FmChannel& ch = c.channels[2];
         return ch.leftEnable && ch.rightEnable && ch.feedbackShift == 2 && ch.connection == 1;
       }},
      {"0xC0 feedback 1 is shift 8, left only", 0x1C0, 0x12,
       [](const FmChip& c) {
         const FmChannel& ch = c.channels[9];
         return ch.leftEnable && !ch.rightEnable && ch.feedbackShift == 8 && ch.connection == 0;
       }},
      {"0xC0 right is bit 5", 0xC0, 0x20,
       [](const FmChip& c) { return c.channels[0].rightEnable && !c.channels[0].leftEnable; }},
      {"0xBD deep tremolo and vibrato", 0xBD, 0xC0,
       [](const FmChip& c) { return c.tremoloDeep && c.vibratoDeep; }},
      {"0x08 note select", 0x08, 0x40, [](const FmChip& c) { return c.noteSelect; }},
      {"0x104 pairs channel 0 with 3", 0x104, 0x01,
       [](const FmChip& c) {
         return c.channels[0].pair == &c.channels[3] && !c.channels[3].enabled && c.channels[1].pair == nullptr;
       }},
      {"0x104 bit 5 pairs channel 11 with 14", 0x104, 0x20,
       [](const FmChip& c) { return c.channels[11].pair == &c.channels[14] && !c.channels[14].enabled; }},
  };
  for (const DecodeCase& test : cases) {
    auto chip = newChip();
    chip->writeRegister(test.reg, test.value);
    EXPECT_TRUE(test.holds(*chip)) << test.name;
  }
}

TEST(ChipRegisters, IgnoredRegistersChangeNothing) {
  std::vector<uint16_t> ignored = {0x001, 0x002, 0x003, 0x004, 0x105, 0x108, 0x1BD, 0x101, 0x005};
  for (uint16_t bank : {uint16_t{0x000}, uint16_t{0x100}}) {
    for (uint16_t k = 9; k <= 0xF; ++k) {
      ignored.push_back(bank | (0xA0 + k));
      ignored.push_back(bank | (0xC0 + k));
      if (bank != 0 || k != 0xD) ignored.push_back(bank | (0xB0 + k));
    }
    for (uint16_t k = 0; k <= 0xF; ++k) ignored.push_back(bank | (0xD0 + k));
    for (int group : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
      for (int offset : {0x06, 0x07, 0x0E, 0x0F, 0x16, 0x17, 0x18, 0x1F}) {
        ignored.push_back(static_cast<uint16_t>(bank | (group + offset)));
      }
    }
  }
  auto chip = newChip();
  // A few settings first, so that a wrong decode would have something to overwrite.
  chip->writeRegister(0xA0, 0x44);
  chip->writeRegister(0xB0, 0x32);
  chip->writeRegister(0x104, 0x07);
  const ChipBytes before = snapshot(*chip);
  for (uint16_t reg : ignored) {
    for (int value : {0x00, 0xFF, 0x5A}) {
      chip->writeRegister(reg, static_cast<uint8_t>(value));
      ASSERT_EQ(snapshot(*chip), before) << "register 0x" << std::hex << reg;
    }
  }
}

TEST(ChipRegisters, KeyOnTwiceDoesNotRestart) {
  auto chip = newChip();
  chip->writeRegister(0x63, 0x51);
  chip->writeRegister(0xB0, 0x20);
  FmOperator& carrier = chip->operators[3];
  EXPECT_EQ(carrier.envelopeState, envelopeAttack);
  carrier.phase = 12345;
  carrier.envelopeLevel = 200;
  carrier.envelopeState = envelopeDecay;
  chip->writeRegister(0xB0, 0x24);  // key still on, new block
  EXPECT_EQ(carrier.phase, 12345u);
  EXPECT_EQ(carrier.envelopeState, envelopeDecay);

  chip->writeRegister(0xB0, 0x04);
  EXPECT_EQ(carrier.envelopeState, envelopeRelease);
  chip->writeRegister(0xB0, 0x24);
  EXPECT_EQ(carrier.phase, 0u);
  EXPECT_EQ(carrier.envelopeState, envelopeAttack);
  // A retriggered note attacks from where the release left it.
  EXPECT_EQ(carrier.envelopeLevel, 200);
}

TEST(ChipRegisters, KeyOffLeavesOffAndReleaseAlone) {
  FmChip chip(48000);
  FmOperator& op = chip.operators[0];
  op.keyOn = true;
  op.envelopeState = envelopeOff;
  op.setKey(false);
  EXPECT_EQ(op.envelopeState, envelopeOff);
  for (int state : {envelopeAttack, envelopeDecay, envelopeSustain}) {
    op.keyOn = true;
    op.envelopeState = state;
    op.setKey(false);
    EXPECT_EQ(op.envelopeState, envelopeRelease) << "from state " << state;
  }
}

TEST(ChipRegisters, FastestAttackStartsInDecayAtFullLevel) {
  auto chip = newChip();
  chip->writeRegister(0x60, 0xF4);
  chip->writeRegister(0xB0, 0x20);
  EXPECT_EQ(chip->operators[0].envelopeState, envelopeDecay);
  EXPECT_EQ(chip->operators[0].envelopeLevel, 0);
  EXPECT_EQ(chip->operators[0].attackTiming.add, 4095);
  // The carrier (attack rate 0) attacks from silence.
  EXPECT_EQ(chip->operators[3].envelopeState, envelopeAttack);
  EXPECT_EQ(chip->operators[3].envelopeLevel, 511);
}

TEST(ChipRegisters, FrequencyLowByteDefersKeyScaling) {
  auto chip = newChip();
  chip->writeRegister(0x40, 0xC0);        // strongest key scale level on slot 0
  chip->writeRegister(0xB0, 0x1C | 0x1);  // block 7, high bits 01
  FmOperator& op = chip->operators[0];
  EXPECT_EQ(op.keyScaleLevel, 160);  // f = 0x100 >> 6 = 4: K 48 * 4 - 32
  chip->writeRegister(0xA0, 0xFF);       // frequency 0x1FF: f = 7
  EXPECT_EQ(chip->channels[0].phaseStep, 0x1FFu << 7);
  EXPECT_EQ(op.keyScaleLevel, 160);
  chip->writeRegister(0xB0, 0x1C | 0x1);
  EXPECT_EQ(op.keyScaleLevel, 188);
}

TEST(ChipRegisters, NoteSelectPicksTheKeyScaleBit) {
  auto chip = newChip();
  chip->writeRegister(0xA0, 0x00);
  chip->writeRegister(0xB0, 0x08 | 0x2);  // block 2, frequency 0x200: bit 9 set, bit 8 clear
  EXPECT_EQ(chip->channels[0].keyScaleNumber, 4);
  chip->writeRegister(0x008, 0x40);
  EXPECT_EQ(chip->channels[0].keyScaleNumber, 5);
  EXPECT_EQ(chip->channels[17].keyScaleNumber, 0);
  chip->writeRegister(0x108, 0x00);  // the second bank has no note select
  EXPECT_TRUE(chip->noteSelect);
}

TEST(ChipRegisters, KeyScalingOfUpperSlotsFollowsChannelNPlus3) {
  auto chip = newChip();
  chip->writeRegister(0x104, 0x01);
  chip->writeRegister(0x48, 0xC0);  // slot 6: channel 0's third operator, owned by channel 3
  chip->writeRegister(0xB0, 0x1F);  // channel 0: block 7, frequency 0x300
  EXPECT_EQ(chip->operators[6].keyScaleLevel, 0);
  chip->writeRegister(0xB3, 0x1F);
  EXPECT_EQ(chip->operators[6].keyScaleLevel, 212);
}

TEST(ChipRegisters, FourOperatorChannelIsKeyedThroughChannelNPlus3) {
  auto chip = newChip();
  chip->writeRegister(0x104, 0x01);
  chip->writeRegister(0xB0, 0x20);
  EXPECT_TRUE(chip->operators[0].keyOn);
  EXPECT_TRUE(chip->operators[3].keyOn);
  EXPECT_FALSE(chip->operators[6].keyOn);
  EXPECT_FALSE(chip->operators[9].keyOn);
  chip->writeRegister(0xB3, 0x20);
  EXPECT_TRUE(chip->operators[6].keyOn);
  EXPECT_TRUE(chip->operators[9].keyOn);
  chip->writeRegister(0x104, 0x00);
  EXPECT_EQ(chip->channels[0].pair, nullptr);
  EXPECT_TRUE(chip->channels[3].enabled);
}
}  // namespace
