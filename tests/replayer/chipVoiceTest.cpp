// Instrument programming, the key-on protocol and the volumes, as register writes.
#include <gtest/gtest.h>

#include "replayer/replayer.h"
#include "tests/replayer/replayerTestUtil.h"

namespace {
using namespace replayertest;
using ChipVoiceTest = ReplayerTest;

TEST_F(ChipVoiceTest, TwoOperatorVoiceOnChannel0WritesEveryRegisterInOrder) {
  setTwoOperatorVoice(tune.instrument(1));
  replayer.channels[0].instrument = &tune.instrument(1);
  replayer.programInstrument(0);
  // 0x104, both 0xC0 registers (A first), then per operator 0x20, 0x40, 0x60, 0x80, 0xE0;
  // operators 2 and 3 of a two-operator voice go out cleared (fully attenuated).
  EXPECT_EQ(takeWrites(),
            "104=00 0C0=16 0C3=3A "
            "02B=A2 04B=40 06B=F4 08B=56 0EB=01 "
            "028=53 048=97 068=C5 088=77 0E8=02 "
            "023=00 043=3F 063=00 083=F0 0E3=00 "
            "020=00 040=3F 060=00 080=F0 0E0=00");
  EXPECT_EQ(replayer.channelVolume[0], 64);
}

TEST_F(ChipVoiceTest, ConnectionBitsAndFourOperatorModeFollowTheAlgorithm) {
  struct Case {
    int algorithm;
    bool fourOperator;
    int connectionA;
    int connectionB;
  };
  const Case cases[] = {{0, false, 0, 0}, {1, false, 0, 1}, {2, true, 0, 0}, {3, true, 1, 0},
                        {4, false, 0, 0}, {5, false, 1, 0}, {6, false, 1, 1}};
  for (const Case& c : cases) {
    for (int channel : {0, 4, 7}) {
      SCOPED_TRACE("algorithm " + std::to_string(c.algorithm) + " channel " +
                   std::to_string(channel));
      Instrument& instrument = tune.instrument(2);
      setTwoOperatorVoice(instrument);
      instrument.algorithm = static_cast<uint8_t>(c.algorithm);
      replayer.setRegister(0x104,
                           0x3F);  // every other pair in four-operator mode: only our bit may move
      replayer.channels[channel].instrument = &instrument;
      replayer.programInstrument(channel);
      if (channel < 6) {
        const int bit = 1 << channel;
        EXPECT_EQ(replayer.registerShadow[0x104], (0x3F & ~bit) | (c.fourOperator ? bit : 0));
      } else {
        EXPECT_EQ(replayer.registerShadow[0x104], 0x3F);  // channels 6-8 never pair
      }
      EXPECT_EQ(replayer.registerShadow[0xC0 + chipChannelA[channel]] & 1, c.connectionA);
      EXPECT_EQ(replayer.registerShadow[0xC0 + chipChannelB[channel]] & 1, c.connectionB);
      // Operator 2 is a carrier only in algorithms 4-6 and silent in two-operator voices.
      const int slot2 = operatorSlot[channel][2];
      const int level2 = replayer.registerShadow[0x40 + slot2] & 0x3F;
      EXPECT_EQ(level2, c.algorithm <= 1 ? 0x3F : 63 - 30);
    }
  }
}

TEST_F(ChipVoiceTest, OnlyCarriersAreScaledByInstrumentAndMasterVolume) {
  Instrument& instrument = tune.instrument(3);
  setTwoOperatorVoice(instrument);
  instrument.algorithm = 4;  // carriers 0 and 2
  instrument.volume = 33;
  replayer.masterVolume = 62;
  replayer.channels[8].instrument = &instrument;
  replayer.programInstrument(8);
  const auto level = [](int op) {
    return 63 - (replayer.registerShadow[0x40 + operatorSlot[8][op]] & 0x3F);
  };
  EXPECT_EQ(level(0), 63 * 33 / 64 * 62 / 64);  // 31
  EXPECT_EQ(level(1), 40);                      // modulator: its own level
  EXPECT_EQ(level(2), 30 * 33 / 64 * 62 / 64);
  EXPECT_EQ(level(3), 20);
  // The channel volume path combines channel and master volume first: one step apart here.
  replayer.setChannelVolume(8, 33);
  EXPECT_EQ(level(0), 63 * (33 * 62 / 64) / 64);  // 30
  EXPECT_EQ(replayer.registerShadow[0x40 + operatorSlot[8][0]] >> 6, 1);  // key scale level kept
  EXPECT_EQ(level(1), 40);
  // Master volume changes re-scale carriers at once, modulators never.
  replayer.masterVolume = 0;
  replayer.applyMasterVolume();
  EXPECT_EQ(level(0), 0);
  EXPECT_EQ(level(2), 0);
  EXPECT_EQ(level(1), 40);
  // Channel volume is stored clamped to 64.
  replayer.setChannelVolume(8, 200);
  EXPECT_EQ(replayer.channelVolume[8], 64);
}

TEST_F(ChipVoiceTest, KeyOnProtocolOfATwoOperatorVoice) {
  setTwoOperatorVoice(tune.instrument(1));
  replayer.triggerCell(0, 4, 12, 1, 0, 0, 0, 0);
  std::string log = takeWrites();
  // After the programming: key off of A then B from their shadows, the F-number of B only, then
  // A written 0 and B keyed on with block 4 and F-number 686.
  EXPECT_NE(log.find("0B0=00 0B3=00 0A3=AE 0B0=00 0B3=32"), std::string::npos);
  // A note without an instrument only changes the pitch: the key bit stays, no key edge.
  replayer.triggerCell(0, 4, 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(takeWrites(), "0A3=6B 0B0=00 0B3=31");
  // Key off clears bit 5 from the shadows and writes nothing else.
  replayer.triggerCell(0, 4, noteOff, 0, 0, 0, 0, 0);
  EXPECT_EQ(takeWrites(), "0B0=00 0B3=11");
  // After a key off a note without an instrument stays silent.
  replayer.triggerCell(0, 2, 5, 0, 0, 0, 0, 0);
  EXPECT_EQ(takeWrites(), "0A3=CA 0B0=00 0B3=09");
  // A note with the instrument on a sounding channel: key off immediately followed by key on.
  replayer.triggerCell(0, 2, 5, 1, 0, 0, 0, 0);
  replayer.triggerCell(0, 2, 6, 1, 0, 0, 0, 0);
  log = takeWrites();
  EXPECT_NE(log.find("0B0=00 0B3=09 0A3=CA 0B0=00 0B3=29"), std::string::npos) << log;
  EXPECT_NE(log.find("0B0=00 0B3=09 0A3=E5 0B0=00 0B3=29"), std::string::npos) << log;
}

TEST_F(ChipVoiceTest, FourOperatorNoteKeysBothHalvesWithDetuneSplit) {
  Instrument& instrument = tune.instrument(1);
  setTwoOperatorVoice(instrument);
  instrument.algorithm = 2;
  instrument.detune = 15;
  replayer.triggerCell(3, 4, 12, 1, 0, 0, 0, 0);
  EXPECT_EQ(replayer.channels[3].detuneUp, 8);
  EXPECT_EQ(replayer.channels[3].detuneDown, 7);
  const std::string log = takeWrites();
  // Channel 3 owns chip channels 0x100 (A) and 0x103 (B): A 7 below 686, B 8 above.
  EXPECT_NE(log.find("1B0=00 1B3=00 1A0=A7 1A3=B6 1B0=32 1B3=32"), std::string::npos) << log;
  EXPECT_EQ(replayer.registerShadow[0x104] & 0x08, 0x08);
}

TEST_F(ChipVoiceTest, ChannelWithoutInstrumentStillGetsPitchAndKeyBits) {
  replayer.programInstrument(5);
  replayer.setChannelVolume(5, 30);
  EXPECT_EQ(takeWrites(), "");
  replayer.channels[5].retriggerPending = 1;
  replayer.noteOn(5, 3, 9);
  EXPECT_EQ(takeWrites(), "1A5=41 1B2=00 1B5=2E");
}

TEST_F(ChipVoiceTest, VolumeZeroSilencesCarriersButNotModulators) {
  Instrument& instrument = tune.instrument(1);
  setTwoOperatorVoice(instrument);
  instrument.algorithm = 1;
  instrument.volume = 0;
  replayer.triggerCell(1, 4, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(replayer.registerShadow[0x40 + operatorSlot[1][0]] & 0x3F, 0x3F);
  EXPECT_EQ(replayer.registerShadow[0x40 + operatorSlot[1][1]] & 0x3F,
            0x3F);  // a carrier in algorithm 1
  instrument.algorithm = 0;
  replayer.triggerCell(1, 4, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(replayer.registerShadow[0x40 + operatorSlot[1][1]] & 0x3F, 63 - 40);
}

TEST_F(ChipVoiceTest, EveryChipRegisterHasOneOwnerChannel) {
  int owned[replayChannelCount] = {};
  for (int reg = 0; reg < 512; ++reg) {
    const int owner = registerOwner(static_cast<uint16_t>(reg));
    if (owner >= 0) ++owned[owner];
  }
  // Two chip channels (3 registers each) and four operators (5 registers each).
  for (int n = 0; n < replayChannelCount; ++n) EXPECT_EQ(owned[n], 2 * 3 + 4 * 5) << n;
  EXPECT_EQ(registerOwner(0x104), -1);
  EXPECT_EQ(registerOwner(0xBD), -1);
  EXPECT_EQ(registerOwner(0x0B0), 0);
  EXPECT_EQ(registerOwner(0x135), 8);  // 0x20 + slot 0x115
}
}  // namespace
