// Rhythm mode: the noise generator, the drums' phase rules, the drum keys of 0xBD, the bass drum's
// connection, the doubled drums in the mix, and the mode switched while notes sound. The expected
// values are worked out by hand from the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "chip/fmChip.h"
#include "chip/tables.h"
#include "tests/chip/chipPitch.h"

namespace {
std::unique_ptr<FmChip> newChip(int32_t rate = 48000) {
  return std::make_unique<FmChip>(rate);
}

// What an operator at zero attenuation outputs at a phase index, from the waveform and linear
// tables.
int levelAt(int waveform, int index) {
  const uint16_t wave = waveformTable[waveform][index & 0x3FF];
  const int v = linearTable[std::min<int>(wave & (waveformNegative - 1), linearTableSilent)];
  return (wave & waveformNegative) != 0 ? ~v : v;
}

// An operator held at full level in sustain, as if keyed long ago.
void hold(FmOperator& op, int waveform) {
  op.waveform = static_cast<uint16_t>(waveform);
  op.envelopeState = envelopeSustain;
  op.sustainMode = true;
  op.envelopeLevel = 0;
}

// Slots of the drums: bass drum 12 and 15, hi-hat 13, tom 14, snare 16, top cymbal 17.
constexpr int bassModulator = 12, bassCarrier = 15, hiHat = 13, tom = 14, snare = 16, cymbal = 17;

// The register a frame must start from for the slots of the sample it plays to find seen: the
// frame's 36 steps run backwards (the bit a step shifted out of bit 0 is its new bit 22 xor its
// bit 13).
uint32_t noiseBeforeFrame(uint32_t seen) {
  for (int k = 0; k < 36; ++k) {
    seen = ((seen << 1) & 0x7FFFFF) | (((seen >> 22) ^ (seen >> 13)) & 1);
  }
  return seen;
}

TEST(ChipNoise, SequenceFromTheSeed) {
  // Each new bit 22 is bit 0 xor bit 14: the seed's 1 walks down to bit 14 in nine steps, and
  // from there feeds a new bit 22 while it walks on. A frame is 36 steps.
  struct Case {
    int steps;
    uint32_t value;
  };
  const std::vector<Case> cases = {
      {0, 0x000001},  {1, 0x400000},  {2, 0x200000},  {8, 0x008000},   {9, 0x004000},
      {10, 0x402000}, {11, 0x201000}, {23, 0x040201}, {24, 0x420100},  {32, 0x044201},
      {36, 0x004420}, {45, 0x084022}, {72, 0x104460}, {108, 0x1144E0},
  };
  for (const Case& c : cases) {
    uint32_t noise = noiseSeed;
    for (int i = 0; i < c.steps; ++i) noise = noiseAfterSteps(noise, 1);
    EXPECT_EQ(noise, c.value) << c.steps << " steps";
    for (int chunk = 1; chunk <= 9; ++chunk) {
      noise = noiseSeed;
      for (int done = 0; done < c.steps; done += chunk) {
        noise = noiseAfterSteps(noise, std::min(chunk, c.steps - done));
      }
      EXPECT_EQ(noise, c.value) << c.steps << " steps, " << chunk << " at once";
    }
    if (c.steps % 36 != 0) continue;
    const int frames = c.steps / 36;
    noise = noiseSeed;
    for (int i = 0; i < frames; ++i) noise = noiseAfterFrame(noise);
    EXPECT_EQ(noise, c.value) << frames << " frames";
    EXPECT_EQ(noiseAfterFrames(noiseSeed, frames), c.value) << frames << " frames at once";
  }
}

TEST(ChipNoise, RunsThroughEveryNonZeroValue) {
  uint32_t noise = noiseSeed;
  uint32_t period = 0;
  int ones = 0;
  do {
    ones += static_cast<int>(noise & 1);
    noise = noiseAfterSteps(noise, 1);
    ++period;
    ASSERT_LT(noise, 1u << 23);
  } while (noise != noiseSeed && period <= (1u << 23));
  EXPECT_EQ(period, (1u << 23) - 1);
  // A maximal sequence has one 1 more than 0s in its period: the drums' noise bit is unbiased.
  EXPECT_EQ(ones, 1 << 22);
  // In frames of 36 steps the period is the same, 2^23 - 1 = 47 * 178481, as 36 shares no factor
  // with it: the register comes back after that many frames and after none of its divisors.
  for (const uint32_t start : {noiseSeed, 0x2B5A17u, 0x7FFFFFu}) {
    EXPECT_EQ(noiseAfterFrames(start, (1 << 23) - 1), start);
    EXPECT_NE(noiseAfterFrames(start, 178481), start);
    EXPECT_NE(noiseAfterFrames(start, 47), start);
  }
}

TEST(ChipNoise, ManyFramesAtOnceAsOneStepAtATime) {
  // Every frame count up to 3000, against 36 single steps a frame.
  std::mt19937 random(7);
  const uint32_t someStart = 1 + static_cast<uint32_t>(random() % ((1u << 23) - 1));
  for (const uint32_t start : {noiseSeed, 0x7FFFFFu, 0x400000u, someStart}) {
    uint32_t stepped = start;
    for (int frames = 0; frames <= 3000; ++frames) {
      ASSERT_EQ(noiseAfterFrames(start, frames), stepped) << frames << " frames from " << start;
      for (int slot = 0; slot < 36; ++slot) stepped = noiseAfterSteps(stepped, 1);
    }
  }
  // Jumps with every bit of the count, up to a whole period, against one frame at a time (which
  // the sequence test holds to the single steps): each power of two, one either side of it, and
  // counts at random.
  std::vector<int> counts = {(1 << 23) - 2};
  for (int k = 1; k < 23; ++k) {
    for (int near : {-1, 0, 1}) counts.push_back((1 << k) + near);
  }
  for (int i = 0; i < 300; ++i) counts.push_back(static_cast<int>(random() % ((1u << 23) - 1)));
  std::sort(counts.begin(), counts.end());
  uint32_t stepped = someStart;
  int frames = 0;
  for (const int count : counts) {
    for (; frames < count; ++frames) stepped = noiseAfterFrame(stepped);
    ASSERT_EQ(noiseAfterFrames(someStart, count), stepped) << count << " frames";
  }
  // Beyond the period the jump takes the count modulo the period.
  EXPECT_EQ(noiseAfterFrames(someStart, 2147483647),
            noiseAfterFrames(someStart, 2147483647 % ((1 << 23) - 1)));
}

// The noise generator moves by a frame's 36 steps in every native frame from reset on, in rhythm
// mode or not, through sample and through generate alike, so turning the mode on finds it where
// the chip has it.
TEST(ChipNoise, MovesEveryNativeFrameWhateverTheMode) {
  for (bool blocks : {false, true}) {
    auto chip = newChip(nativeRate);
    int frames = 0;
    std::vector<int16_t> out(2 * 4000);
    for (int value : {0x00, 0x20, 0x3F, 0xC0, 0x25, 0x00}) {
      chip->writeRegister(0xBD, static_cast<uint8_t>(value));
      if (blocks) {
        chip->generate(out.data(), 4000);
      } else {
        for (int i = 0; i < 4000; ++i) chip->sample(out[0], out[1]);
      }
      frames += 4000;
      // At the native rate the first call makes no frame.
      EXPECT_EQ(chip->noise, noiseAfterFrames(noiseSeed, frames - 1))
          << (blocks ? "blocks" : "sample") << " after 0xBD " << value;
    }
  }
}

TEST(ChipRhythm, DrumPhaseRules) {
  // h, c: hi-hat and top cymbal phase indices; n: noise bit. The metal bit m is set when hi-hat
  // bits 2 and 7 differ, hi-hat bit 3 and cymbal bit 5 differ, or cymbal bits 3 and 5 differ.
  // Hi-hat = m << 9 | (m != n ? 0xD0 : 0x34); snare = h8 << 9 | (h8 != n) << 8;
  // top cymbal = m << 9 | 0x80.
  struct Case {
    int h, c, n;
    int hiHat, snare, cymbal;
  };
  const std::vector<Case> cases = {
      {0x000, 0x000, 0, 0x034, 0x000, 0x080},  // m 0
      {0x000, 0x000, 1, 0x0D0, 0x100, 0x080},  // the noise alone
      {0x004, 0x000, 0, 0x2D0, 0x000, 0x280},  // h2 without h7: m 1
      {0x080, 0x000, 1, 0x234, 0x100, 0x280},  // h7 without h2
      {0x084, 0x000, 0, 0x034, 0x000, 0x080},  // h2 and h7 cancel
      {0x008, 0x000, 1, 0x234, 0x100, 0x280},  // h3 against c5 clear
      {0x008, 0x020, 0, 0x2D0, 0x000, 0x280},  // h3 and c5 agree, but c3 and c5 differ
      {0x008, 0x028, 0, 0x034, 0x000, 0x080},  // all three pairs agree
      {0x000, 0x008, 0, 0x2D0, 0x000, 0x280},  // c3 without c5
      {0x100, 0x000, 0, 0x034, 0x300, 0x080},  // h8 gives the snare's sign ...
      {0x100, 0x000, 1, 0x0D0, 0x200, 0x080},  // ... and the noise its other bit
      {0x3FF, 0x3FF, 0, 0x034, 0x300, 0x080},
      {0x273, 0x1D6, 1, 0x0D0, 0x100, 0x080},  // other bits set, the six read all clear
      {0x273, 0x1DE, 0, 0x2D0, 0x000, 0x280},  // the same with c3 set
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drumHiHatIndex(c.h, c.c, c.n), c.hiHat)
        << std::hex << c.h << " " << c.c << " " << c.n;
    EXPECT_EQ(drumSnareIndex(c.h, c.n), c.snare) << std::hex << c.h << " " << c.n;
    EXPECT_EQ(drumCymbalIndex(c.h, c.c), c.cymbal) << std::hex << c.h << " " << c.c;
  }
}

// Rhythm mode on, nothing keyed, the drums' operators held at full level with the given waveform,
// every channel heard on both sides. Frequency 0 keeps every phase where it is set.
std::unique_ptr<FmChip> heldDrums(int waveform) {
  auto chip = newChip();
  chip->writeRegister(0xBD, 0x20);
  for (int slot : {bassModulator, bassCarrier, hiHat, tom, snare, cymbal}) {
    hold(chip->operators[slot], waveform);
  }
  // Feedback 7 and the additive connection on channels 7 and 8: the drums there use neither.
  chip->writeRegister(0xC6, 0x30);
  chip->writeRegister(0xC7, 0x3F);
  chip->writeRegister(0xC8, 0x3F);
  return chip;
}

TEST(ChipRhythm, EachDrumPlaysItsRuleAndIsHeardTwice) {
  // hiHatNoise and snareNoise: the noise bits the hi-hat's and the snare's slots read.
  struct Case {
    int h, c, tomIndex, hiHatNoise, snareNoise;
  };
  const std::vector<Case> cases = {
      {0x000, 0x000, 0x000, 0, 0}, {0x004, 0x000, 0x123, 1, 1}, {0x108, 0x020, 0x2F0, 0, 1},
      {0x273, 0x1DE, 0x3FF, 1, 0}, {0x3FF, 0x3FF, 0x080, 0, 0}, {0x100, 0x000, 0x000, 1, 0},
  };
  for (int waveform : {0, 4, 7}) {
    for (const Case& c : cases) {
      auto chip = heldDrums(waveform);
      chip->operators[hiHat].phase = static_cast<uint32_t>(c.h) << 10;
      chip->operators[cymbal].phase = static_cast<uint32_t>(c.c) << 10;
      chip->operators[tom].phase = static_cast<uint32_t>(c.tomIndex) << 10;
      chip->operators[snare].phase = 0x155u << 10;  // its own phase plays no part
      // The hi-hat reads bit 13 of the register as the frame's sample starts, the snare bit 16;
      // the other bits set around them.
      const uint32_t seen = 0x4AC5A5u | static_cast<uint32_t>(c.hiHatNoise << 13) |
                            static_cast<uint32_t>(c.snareNoise << 16);
      chip->noise = noiseBeforeFrame(seen);
      chip->cymbalIndexSeen = static_cast<uint16_t>(c.c);  // as if it had stood there before
      chip->generateFrame();
      EXPECT_EQ(chip->noise, seen);
      const int hiHatOut = levelAt(waveform, drumHiHatIndex(c.h, c.c, c.hiHatNoise));
      const int snareOut = levelAt(waveform, drumSnareIndex(c.h, c.snareNoise));
      const int cymbalOut = levelAt(waveform, drumCymbalIndex(c.h, c.c));
      const int tomOut = levelAt(waveform, c.tomIndex);
      // The bass drum: its carrier at index 0, modulated by the modulator's output at index 0.
      const int bassOut = levelAt(waveform, levelAt(waveform, 0));
      EXPECT_EQ(chip->operators[hiHat].output, hiHatOut);
      EXPECT_EQ(chip->operators[snare].output, snareOut);
      EXPECT_EQ(chip->operators[cymbal].output, cymbalOut);
      EXPECT_EQ(chip->operators[tom].output, tomOut);
      EXPECT_EQ(chip->operators[bassCarrier].output, bassOut);
      const int mix = 2 * (bassOut + hiHatOut + snareOut + tomOut + cymbalOut);
      EXPECT_EQ(chip->currentLeft, mix) << "waveform " << waveform << " h " << c.h;
      EXPECT_EQ(chip->currentRight, mix);
    }
  }
}

// The chip steps the noise register once per slot, in slot order, after that slot's phase: slot
// s of a sample finds it s steps into the sample, and the next sample 36 steps on. A frame here
// plays the chip's sample n + 1 (its phases step before they are read). Kept one step at a time
// from reset, the register gives the bit every slot finds; over many frames the hi-hat (slot 13)
// and the snare (slot 16) must play exactly theirs.
TEST(ChipRhythm, HiHatAndSnareReadTheNoiseAsTheirSlotsFindIt) {
  // A sine, whose levels tell every index the two drums can play apart; the hi-hat's phase with
  // the metal bit and bit 8 clear, then set.
  for (const int h : {0x000, 0x104}) {
    auto chip = heldDrums(0);
    chip->operators[hiHat].phase = static_cast<uint32_t>(h) << 10;
    uint32_t chipRegister = noiseSeed;
    for (int slot = 0; slot < 36; ++slot) chipRegister = noiseAfterSteps(chipRegister, 1);
    for (int frame = 0; frame < 400; ++frame) {
      int found[36];
      for (int& bit : found) {
        bit = static_cast<int>(chipRegister & 1);
        chipRegister = noiseAfterSteps(chipRegister, 1);
      }
      chip->generateFrame();
      ASSERT_EQ(chip->operators[hiHat].output, levelAt(0, drumHiHatIndex(h, 0, found[13])))
          << "frame " << frame << " h " << h;
      ASSERT_EQ(chip->operators[snare].output, levelAt(0, drumSnareIndex(h, found[16])))
          << "frame " << frame << " h " << h;
    }
  }
}

TEST(ChipRhythm, HiHatReadsTheCymbalOfTheFrameBefore) {
  // The cymbal moves from index 0x000 to 0x008 (bit 3) in one frame: the cymbal's metal bit
  // follows at once, the hi-hat's one frame later. While rhythm mode is off the index it reads
  // stays where it was.
  auto chip = heldDrums(6);
  chip->noise = 0x2A0000u;
  chip->operators[cymbal].phaseIncrement = 0x008u << 10;
  chip->operators[cymbal].phase = 0x3F8u << 10;  // at index 0x000 after the first step
  const auto metal = [&](int slot) { return chip->operators[slot].output < 0 ? 1 : 0; };
  chip->generateFrame();  // cymbal at 0x000, the hi-hat reads 0x000 from reset
  EXPECT_EQ(metal(cymbal), 0);
  EXPECT_EQ(metal(hiHat), 0);
  EXPECT_EQ(chip->cymbalIndexSeen, 0);
  chip->generateFrame();  // cymbal at 0x008
  EXPECT_EQ(metal(cymbal), 1);
  EXPECT_EQ(metal(hiHat), 0);
  EXPECT_EQ(chip->cymbalIndexSeen, 8);
  chip->generateFrame();  // cymbal at 0x010; the hi-hat sees 0x008
  EXPECT_EQ(metal(cymbal), 0);
  EXPECT_EQ(metal(hiHat), 1);
  chip->writeRegister(0xBD, 0x00);
  chip->generateFrame();
  EXPECT_EQ(chip->cymbalIndexSeen, 0x010);
}

TEST(ChipRhythm, EachChannelPansItsOwnDrums) {
  auto chip = heldDrums(6);         // square: every drum at 4084 or -4085
  chip->writeRegister(0xC6, 0x10);  // bass drum left only
  chip->writeRegister(0xC7, 0x20);  // hi-hat and snare right only
  chip->writeRegister(0xC8, 0x00);  // tom and cymbal nowhere
  chip->generateFrame();
  const int bass = chip->operators[bassCarrier].output;
  const int hiHatAndSnare = chip->operators[hiHat].output + chip->operators[snare].output;
  EXPECT_EQ(chip->currentLeft, 2 * bass);
  EXPECT_EQ(chip->currentRight, 2 * hiHatAndSnare);
  EXPECT_NE(chip->operators[tom].output, 0);  // played, only not heard
}

TEST(ChipRhythm, BassDrumHearsOnlyItsCarrier) {
  // Square waves at phase 0 output 4084; moved by 4084 the carrier is at index 0x3F4, -4085. The
  // modulator at index 0x200 outputs -4085, which moves the carrier to index 11, 4084.
  struct Case {
    bool rhythm;
    int connection, modulatorIndex, channelSum;
  };
  const std::vector<Case> cases = {
      {false, 0, 0x000, -4085}, {false, 1, 0x200, -1},   // a plain voice: o1, or o0 + o1
      {true, 0, 0x000, -8170},  {true, 0, 0x200, 8168},  // the carrier, modulated, twice
      {true, 1, 0x000, 8168},   {true, 1, 0x200, 8168},  // unmodulated; the modulator unheard
  };
  for (const Case& c : cases) {
    auto chip = newChip();
    chip->writeRegister(0xBD, c.rhythm ? 0x20 : 0x00);
    chip->writeRegister(0xC6, static_cast<uint8_t>(0x30 | c.connection));
    hold(chip->operators[bassModulator], 6);
    hold(chip->operators[bassCarrier], 6);
    chip->operators[bassModulator].phase = static_cast<uint32_t>(c.modulatorIndex) << 10;
    chip->generateFrame();
    EXPECT_EQ(chip->currentLeft, c.channelSum)
        << "rhythm " << c.rhythm << " connection " << c.connection << " modulator at "
        << c.modulatorIndex;
  }
}

TEST(ChipRhythm, KeyBitsKeyTheirDrums) {
  struct Case {
    int value;
    std::vector<int> keyed;
  };
  const std::vector<Case> cases = {
      {0x30, {bassModulator, bassCarrier}},
      {0x28, {snare}},
      {0x24, {tom}},
      {0x22, {cymbal}},
      {0x21, {hiHat}},
      {0x3F, {bassModulator, bassCarrier, snare, tom, cymbal, hiHat}},
      {0x1F, {}},  // rhythm mode off: the key bits do nothing
      {0xDF, {}},
  };
  for (const Case& c : cases) {
    auto chip = newChip();
    for (int slot = 0; slot < 36; ++slot) chip->operators[slot].attackRate = 4;
    chip->writeRegister(0xBD, static_cast<uint8_t>(c.value));
    for (int slot = 0; slot < 36; ++slot) {
      const bool expected = std::find(c.keyed.begin(), c.keyed.end(), slot) != c.keyed.end();
      EXPECT_EQ(chip->operators[slot].envelopeState, expected ? envelopeAttack : envelopeOff)
          << "0xBD " << std::hex << c.value << " slot " << std::dec << slot;
    }
  }
}

TEST(ChipRhythm, DrumKeyAndChannelKeyTogether) {
  auto chip = newChip();
  FmOperator& op = chip->operators[hiHat];
  op.attackRate = 4;
  chip->writeRegister(0xBD, 0x20);
  chip->writeRegister(0xB7, 0x20);  // the channel keys the hi-hat
  ASSERT_EQ(op.envelopeState, envelopeAttack);
  op.phase = 5000;
  op.envelopeState = envelopeDecay;
  chip->writeRegister(0xBD, 0x21);  // the drum key too: no new note
  EXPECT_EQ(op.phase, 5000u);
  EXPECT_EQ(op.envelopeState, envelopeDecay);
  chip->writeRegister(0xB7, 0x00);  // the channel key up: the drum key holds it
  EXPECT_EQ(op.envelopeState, envelopeDecay);
  chip->writeRegister(0xBD, 0x20);  // both up: release
  EXPECT_EQ(op.envelopeState, envelopeRelease);
  chip->writeRegister(0xBD, 0x21);  // a new note
  EXPECT_EQ(op.envelopeState, envelopeAttack);
  EXPECT_EQ(op.phase, 0u);
  // Writing the same key again does not restart it.
  op.phase = 77;
  chip->writeRegister(0xBD, 0x21);
  EXPECT_EQ(op.phase, 77u);
}

TEST(ChipRhythm, ModeSwitchedWhileNotesSound) {
  auto chip = newChip();
  for (int slot : {bassModulator, bassCarrier, hiHat, tom, snare, cymbal}) {
    chip->operators[slot].attackRate = 4;
  }
  // Channels 6 and 7 keyed as voices.
  chip->writeRegister(0xB6, 0x20);
  chip->writeRegister(0xB7, 0x20);
  for (int slot : {bassModulator, bassCarrier, hiHat, snare}) {
    FmOperator& op = chip->operators[slot];
    op.envelopeState = envelopeSustain;
    op.envelopeLevel = 40;
    op.phase = 1000u * static_cast<uint32_t>(slot);
  }
  // On, with every drum key: the notes already sounding go on; tom and cymbal start.
  chip->writeRegister(0xBD, 0x3F);
  for (int slot : {bassModulator, bassCarrier, hiHat, snare}) {
    EXPECT_EQ(chip->operators[slot].envelopeState, envelopeSustain) << slot;
    EXPECT_EQ(chip->operators[slot].phase, 1000u * static_cast<uint32_t>(slot)) << slot;
  }
  EXPECT_EQ(chip->operators[tom].envelopeState, envelopeAttack);
  EXPECT_EQ(chip->operators[cymbal].envelopeState, envelopeAttack);
  // Off again: the drum keys lift. Tom and cymbal, keyed by nothing else, release; channels 6
  // and 7 play on as voices.
  chip->writeRegister(0xBD, 0x1F);
  EXPECT_FALSE(chip->rhythmMode);
  for (int slot : {bassModulator, bassCarrier, hiHat, snare}) {
    EXPECT_EQ(chip->operators[slot].envelopeState, envelopeSustain) << slot;
  }
  EXPECT_EQ(chip->operators[tom].envelopeState, envelopeRelease);
  EXPECT_EQ(chip->operators[cymbal].envelopeState, envelopeRelease);
}

TEST(ChipRhythm, ModeSwitchChangesOnlyChannelsSixToEight) {
  // Two chips with voices on every channel; one turns rhythm mode on and off again. Only while
  // it is on may the frames differ, and only by what channels 6-8 add.
  std::unique_ptr<FmChip> chips[2] = {newChip(nativeRate), newChip(nativeRate)};
  for (auto& chip : chips) {
    for (int bank : {0, 0x100}) {
      for (int offset : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21}) {
        chip->writeRegister(static_cast<uint16_t>(bank | (0x20 + offset)), 0x21);
        chip->writeRegister(static_cast<uint16_t>(bank | (0x60 + offset)), 0xF4);
        chip->writeRegister(static_cast<uint16_t>(bank | (0x80 + offset)), 0x14);
      }
      for (int k = 0; k < 9; ++k) {
        chip->writeRegister(static_cast<uint16_t>(bank | (0xC0 + k)), 0x31);
        chip->writeRegister(static_cast<uint16_t>(bank | (0xA0 + k)),
                            static_cast<uint8_t>(0x40 + 9 * k));
        chip->writeRegister(static_cast<uint16_t>(bank | (0xB0 + k)), 0x31);
      }
    }
  }
  std::vector<int16_t> frames[2];
  for (int part = 0; part < 3; ++part) {
    if (part == 1) chips[1]->writeRegister(0xBD, 0x20);
    if (part == 2) chips[1]->writeRegister(0xBD, 0x00);
    for (int c = 0; c < 2; ++c) {
      frames[c].resize(2 * 3000);
      chips[c]->generate(frames[c].data(), 3000);
    }
    if (part == 1) {
      EXPECT_NE(frames[0], frames[1]);
    } else {
      // Rhythm mode never touched the phases and envelopes, so the voices are back as they were
      // from the first frame made without it on (the output lags by one native frame).
      const size_t from = part == 0 ? 0 : 2;
      EXPECT_TRUE(std::equal(frames[0].begin() + from, frames[0].end(), frames[1].begin() + from))
          << "part " << part;
    }
  }
  EXPECT_EQ(chips[0]->noise, chips[1]->noise);
}

// Measures the pitch of channel 6 or 8's first drum in rhythm mode from the upward zero crossings.
double drumPitch(int drumKey, int channel, int frequencyNumber, int block) {
  auto chip = newChip(48000);
  const int modulatorOffset = channel == 6 ? 0x10 : 0x12;
  const int carrierOffset = modulatorOffset + 3;
  chip->writeRegister(static_cast<uint16_t>(0x20 + modulatorOffset), 0x21);
  chip->writeRegister(static_cast<uint16_t>(0x20 + carrierOffset), 0x21);
  chip->writeRegister(static_cast<uint16_t>(0x60 + modulatorOffset), channel == 6 ? 0x00 : 0xF0);
  chip->writeRegister(static_cast<uint16_t>(0x60 + carrierOffset), channel == 6 ? 0xF0 : 0x00);
  chip->writeRegister(static_cast<uint16_t>(0xC0 + channel), 0x30);
  chip->writeRegister(static_cast<uint16_t>(0xA0 + channel), static_cast<uint8_t>(frequencyNumber));
  chip->writeRegister(static_cast<uint16_t>(0xB0 + channel),
                      static_cast<uint8_t>((block << 2) | (frequencyNumber >> 8)));
  chip->writeRegister(0xBD, static_cast<uint8_t>(0x20 | drumKey));
  return zeroCrossingPitch(*chip, 48000);
}

TEST(ChipRhythm, BassDrumAndTomPitch) {
  // The bass drum (keyed by bit 4, heard through its carrier) and the tom (bit 2) sound at their
  // channel's frequency like any operator: f * 2^block * 49716 / 2^20 for multiple 1.
  struct Case {
    int drumKey, channel, frequencyNumber, block;
  };
  const std::vector<Case> cases = {{0x10, 6, 0x2AE, 2}, {0x10, 6, 0x156, 3}, {0x04, 8, 0x1C9, 4}};
  for (const Case& c : cases) {
    const double expected =
        c.frequencyNumber * std::ldexp(1.0, c.block) * nativeRate / std::ldexp(1.0, 20);
    EXPECT_NEAR(drumPitch(c.drumKey, c.channel, c.frequencyNumber, c.block), expected,
                expected * 2e-4)
        << "channel " << c.channel;
  }
}
}  // namespace
