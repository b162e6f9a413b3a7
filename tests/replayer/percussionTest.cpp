// Percussion mode as register writes: the switch, a strike of each drum from any channel, the
// drum's owner channel, its effects, channels 7-9 keeping their first pair, and a tune without
// percussion writing what it always did.
#include <gtest/gtest.h>

#include <set>

#include "replayer/replayer.h"
#include "tests/replayer/replayerTestUtil.h"

namespace {
using namespace replayertest;
using PercussionTest = ReplayerTest;

// Instrument n as the two-operator test voice, made the given drum.
Instrument& drumInstrument(int n, DrumKind kind) {
  Instrument& instrument = tune.instrument(n);
  setTwoOperatorVoice(instrument);
  instrument.drum = kind;
  return instrument;
}

// Every register a write of the drum may reach: 0xBD, its chip channel's pitch and outputs, and
// its operators.
std::set<int> drumRegisters(DrumKind kind) {
  const DrumPlace& place = drumPlaces[kind];
  std::set<int> regs{0xBD, 0xA0 + place.channel, 0xB0 + place.channel, 0xC0 + place.channel};
  for (int slot : place.slots) {
    if (slot < 0) continue;
    for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) regs.insert(base + slot);
  }
  return regs;
}

// The registers of the second operator pair of replayer channels 6-8: chip channels 6-8 of the
// first bank and their operators.
bool isSecondPairOf6to8(int reg) {
  const int owner = registerOwner(static_cast<uint16_t>(reg));
  if (owner < 6) return false;
  const int low = reg & 0xFF;
  if (reg >= 0x100) return false;
  return (low >= 0xA6 && low <= 0xA8) || (low >= 0xB6 && low <= 0xB8) ||
         (low >= 0xC6 && low <= 0xC8) || low < 0xA0 || low >= 0xE0;
}

TEST_F(PercussionTest, ASnareStruckFromChannel1WritesTheDrumAndItsKeyBit) {
  drumInstrument(1, drumSnare);
  tune.percussion = true;
  replayer.triggerCell(0, 4, 12, 1, 0, 0, patternSource, 0);
  // The mode on, the snare's outputs and its operator (channel 7's second, slot 0x14), the
  // channel's own key off, the pitch of chip channel 7 without its key bit, then the key bit.
  EXPECT_EQ(takeWrites(),
            "0BD=20 0C7=30 034=A2 054=40 074=F4 094=56 0F4=01 0B0=00 0B3=00 0A7=AE 0B7=12 0BD=28");
  // Struck again: its key bit goes down and up, so the drum starts anew.
  replayer.triggerCell(0, 2, 5, 1, 0, 0, patternSource, 0);
  EXPECT_EQ(takeWrites(),
            "0C7=30 034=A2 054=40 074=F4 094=56 0F4=01 0B0=00 0B3=00 0BD=20 0A7=CA 0B7=09 0BD=28");
  // A note without an instrument moves the pitch only; OFF lifts the key.
  replayer.triggerCell(0, 2, 6, 0, 0, 0, patternSource, 0);
  EXPECT_EQ(takeWrites(), "0A7=E5 0B7=09");
  replayer.triggerCell(0, 2, noteOff, 0, 0, 0, patternSource, 0);
  EXPECT_EQ(takeWrites(), "0B0=00 0B3=00 0BD=20");
}

TEST_F(PercussionTest, EachDrumFromAnyChannelWritesOnlyItsOwnRegisters) {
  struct Case {
    DrumKind kind;
    uint8_t keyBit;
    int pitchChannel;
    int carrierSlot;
  };
  const Case cases[] = {{drumBass, 0x10, 6, 0x13},
                        {drumSnare, 0x08, 7, 0x14},
                        {drumTom, 0x04, 8, 0x12},
                        {drumCymbal, 0x02, 8, 0x15},
                        {drumHiHat, 0x01, 7, 0x11}};
  for (const Case& c : cases) {
    for (int channel : {0, 4, 7, 8}) {
      SCOPED_TRACE(std::string(drumName(c.kind)) + " from channel " + std::to_string(channel));
      SetUp();
      Instrument& drum = drumInstrument(5, c.kind);
      drum.volume = 32;
      tune.percussion = true;
      replayer.tick();
      writes.clear();
      replayer.triggerCell(channel, 3, 9, 5, 0, 0, patternSource, 0);
      const std::set<int> allowed = drumRegisters(c.kind);
      // Besides the drum's registers, only the channel's own key off, which leaves it off.
      for (const RegisterWrite& w : writes) {
        const bool keyOff = (w.reg == 0xB0 + chipChannelA[channel] ||
                             w.reg == 0xB0 + chipChannelB[channel]) &&
                            (w.value & 0x20) == 0;
        EXPECT_TRUE(allowed.count(w.reg) || keyOff) << formatWrites({w});
      }
      EXPECT_EQ(replayer.registerShadow[0xBD], 0x20 | c.keyBit);
      EXPECT_EQ(replayer.registerShadow[0xA0 + c.pitchChannel], 577 & 0xFF);
      EXPECT_EQ(replayer.registerShadow[0xB0 + c.pitchChannel], (577 >> 8) | 3 << 2);
      // The carrier is operator 1, scaled by the instrument volume.
      EXPECT_EQ(replayer.registerShadow[0x20 + c.carrierSlot], 0xA2);
      EXPECT_EQ(63 - (replayer.registerShadow[0x40 + c.carrierSlot] & 0x3F), 63 * 32 / 64);
      EXPECT_EQ(replayer.drumOwner[c.kind], channel);
      if (c.kind == drumBass) {
        // Operator 2 modulates at its own level; feedback and connection on 0xC6.
        EXPECT_EQ(replayer.registerShadow[0x30], 0x53);
        EXPECT_EQ(replayer.registerShadow[0x50], 0x97);
        EXPECT_EQ(replayer.registerShadow[0xC6], 0x30 | 5 << 1);
        drum.algorithm = 1;
        replayer.triggerCell(channel, 3, 9, 5, 0, 0, patternSource, 0);
        EXPECT_EQ(replayer.registerShadow[0xC6], 0x30 | 5 << 1 | 1);
      }
    }
  }
}

TEST_F(PercussionTest, ADrumFollowsTheChannelThatStruckItLast) {
  drumInstrument(1, drumSnare);
  tune.percussion = true;
  replayer.triggerCell(0, 4, 12, 1, 0, 0, patternSource, 0);
  replayer.triggerCell(3, 4, 12, 1, 0, 0, patternSource, 0);
  EXPECT_EQ(replayer.drumOwner[drumSnare], 3);
  writes.clear();
  // Channel 0 lets go of it: its key off, volume and slides no longer reach the snare.
  replayer.triggerCell(0, 0, noteOff, 0, effectSetVolume, 0, patternSource, 0);
  replayer.triggerCell(0, 0, 0, 0, effectSlideUp, 9, patternSource, 0);
  replayer.tick();
  for (const RegisterWrite& w : writes) {
    EXPECT_FALSE(drumRegisters(drumSnare).count(w.reg)) << formatWrites({w});
  }
  EXPECT_EQ(replayer.registerShadow[0xBD], 0x28);
  // Channel 3 holds it: its volume, its slide and its key off act.
  writes.clear();
  replayer.triggerCell(3, 0, 0, 0, effectSetVolume, 32, patternSource, 0);
  EXPECT_EQ(takeWrites(), "054=60");
  replayer.triggerCell(3, 0, 0, 0, effectSlideUp, 4, patternSource, 0);
  replayer.tick();
  EXPECT_EQ(takeWrites(), "0A7=5A 0B7=15");  // 686 + 4 carries into the next octave
  replayer.triggerCell(3, 0, noteOff, 0, 0, 0, patternSource, 0);
  EXPECT_EQ(replayer.registerShadow[0xBD], 0x20);
  // A muted channel silences the drums it holds.
  replayer.triggerCell(3, 4, 12, 1, 0, 0, patternSource, 0);
  replayer.setChannelVolume(3, 0);
  EXPECT_EQ(replayer.registerShadow[0x54] & 0x3F, 0x3F);
}

TEST_F(PercussionTest, PartnersShareTheirChipChannelsPitch) {
  drumInstrument(1, drumSnare);
  drumInstrument(2, drumHiHat);
  tune.percussion = true;
  replayer.triggerCell(0, 4, 12, 1, 0, 0, patternSource, 0);  // snare at C-5
  replayer.triggerCell(1, 3, 7, 2, 0, 0, patternSource, 0);   // hi-hat at G-3
  // Both keys are down, and chip channel 7 holds the hi-hat's G-3 for both.
  EXPECT_EQ(replayer.registerShadow[0xBD], 0x29);
  EXPECT_EQ(replayer.registerShadow[0xA7], 514 & 0xFF);
  EXPECT_EQ(replayer.registerShadow[0xB7], (514 >> 8) | 3 << 2);
  // The snare's key off leaves the hi-hat ringing.
  replayer.triggerCell(0, 0, noteOff, 0, 0, 0, patternSource, 0);
  EXPECT_EQ(replayer.registerShadow[0xBD], 0x21);
  // The partners the editors name are exactly the drums on one chip channel.
  for (int a = drumBass; a <= drumHiHat; ++a) {
    for (int b = drumBass; b <= drumHiHat; ++b) {
      const bool shared = a != b && drumPlaces[a].channel == drumPlaces[b].channel;
      EXPECT_EQ(drumPartner(a) == b, shared) << a << " " << b;
    }
  }
}

TEST_F(PercussionTest, RetriggerNoteCutAndRiffOperatorEffectsOnDrums) {
  drumInstrument(1, drumBass);
  drumInstrument(2, drumTom);
  tune.percussion = true;
  replayer.triggerCell(2, 2, 1, 1, 0, 0, patternSource, 0);
  writes.clear();
  // Q restrikes through the key bit alone.
  replayer.triggerCell(2, 0, 0, 0, effectRetrigger, 1, patternSource, 0);
  replayer.tick();
  replayer.tick();
  EXPECT_EQ(takeWrites(), "0BD=20 0BD=30");
  // M and V on riff columns: operator 1 and the bass drum's operator 2; not operators 3-4.
  replayer.triggerCell(2, 0, 0, 0, effectMultiplier, 7, instrumentRiffSource, 0);
  replayer.triggerCell(2, 0, 0, 0, effectMultiplier, 9, instrumentRiffSource, 1);
  replayer.triggerCell(2, 0, 0, 0, effectOperatorVolume, 20, instrumentRiffSource, 2);
  replayer.triggerCell(2, 0, 0, 0, effectFeedback, 3, instrumentRiffSource, 0);
  replayer.triggerCell(2, 0, 0, 0, effectFeedback, 13, instrumentRiffSource, 0);
  EXPECT_EQ(takeWrites(), "033=A7 030=59 0C6=36");
  // The one-operator drums have neither an operator 2 nor feedback.
  replayer.triggerCell(4, 3, 1, 2, 0, 0, patternSource, 0);
  writes.clear();
  replayer.triggerCell(4, 0, 0, 0, effectMultiplier, 9, instrumentRiffSource, 1);
  replayer.triggerCell(4, 0, 0, 0, effectFeedback, 3, instrumentRiffSource, 0);
  EXPECT_EQ(takeWrites(), "");
  // K00 lifts the kick at once.
  replayer.triggerCell(2, 0, 0, 0, effectNoteCut, 0, patternSource, 0);
  EXPECT_EQ(replayer.registerShadow[0xBD] & 0x10, 0);
}

TEST_F(PercussionTest, ChannelsSevenToNineKeepTheirFirstPair) {
  Instrument& voice = tune.instrument(1);
  setTwoOperatorVoice(voice);
  voice.algorithm = 4;  // two FM pairs
  tune.percussion = true;
  for (int channel = 6; channel < 9; ++channel) {
    replayer.triggerCell(channel, 4, 3, 1, effectSlideUp, 3, patternSource, 0);
    replayer.triggerCell(channel, 0, 0, 0, effectRetrigger, 1, patternSource, 0);
    replayer.tick();
    replayer.triggerCell(channel, 0, 0, 0, effectOperatorVolume, 20, instrumentRiffSource, 2);
    replayer.triggerCell(channel, 0, 0, 0, effectFeedback, 14, instrumentRiffSource, 0);
    replayer.triggerCell(channel, 0, noteOff, 0, 0, 0, patternSource, 0);
  }
  int firstPairWrites = 0;
  for (const RegisterWrite& w : writes) {
    EXPECT_FALSE(isSecondPairOf6to8(w.reg)) << formatWrites({w});
    firstPairWrites += registerOwner(w.reg) >= 6;
  }
  EXPECT_GT(firstPairWrites, 30);
  // Switched off, the second pairs are the channels' again.
  tune.percussion = false;
  writes.clear();
  replayer.triggerCell(7, 4, 3, 1, 0, 0, patternSource, 0);
  EXPECT_NE(takeWrites().find("0BD=00 0C7="), std::string::npos);
  EXPECT_EQ(63 - (replayer.registerShadow[0x40 + 0x14] & 0x3F), 30);
}

TEST_F(PercussionTest, TheChipFollowsTheSwitch) {
  Instrument& voice = tune.instrument(1);
  setTwoOperatorVoice(voice);
  voice.algorithm = 4;
  drumInstrument(2, drumHiHat);
  // A voice keyed on chip channel 7 would hold the drums down: switching on lifts its key.
  replayer.triggerCell(7, 4, 3, 1, 0, 0, patternSource, 0);
  ASSERT_EQ(replayer.registerShadow[0xB7] & 0x20, 0x20);
  tune.percussion = true;
  writes.clear();
  replayer.tick();
  EXPECT_EQ(takeWrites(), "0B7=11 0BD=20");
  replayer.tick();
  EXPECT_EQ(takeWrites(), "");
  // Off again: the mode and every drum key go at the next tick.
  replayer.triggerCell(1, 4, 3, 2, 0, 0, patternSource, 0);
  tune.percussion = false;
  writes.clear();
  replayer.tick();
  EXPECT_EQ(takeWrites(), "0BD=00");
  EXPECT_EQ(replayer.drumOwner[drumHiHat], -1);
  // Stopping clears 0xBD like every register; a tune with percussion takes the mode back.
  tune.percussion = true;
  replayer.tick();
  replayer.stopAllSound();
  EXPECT_EQ(replayer.registerShadow[0xBD], 0);
  writes.clear();
  replayer.tick();
  EXPECT_EQ(takeWrites(), "0BD=20");
  // A drum played before a song starts is lifted by the start.
  replayer.triggerCell(1, 4, 3, 2, 0, 0, patternSource, 0);
  writes.clear();
  replayer.startPattern();
  EXPECT_EQ(takeWrites(), "0BD=20");
}

TEST_F(PercussionTest, ADrumWithPercussionOffPlaysNothing) {
  drumInstrument(1, drumSnare);
  replayer.triggerCell(0, 4, 12, 1, effectSlideUp, 4, patternSource, 0);
  replayer.tick();
  replayer.triggerCell(0, 0, 0, 0, effectRetrigger, 1, patternSource, 0);
  replayer.tick();
  replayer.triggerCell(0, 0, 0, 0, effectSetVolume, 20, patternSource, 0);
  // The channel's previous note keyed off, and nothing else.
  EXPECT_EQ(takeWrites(), "0B0=00 0B3=00");
}

// The same song with its instruments made drums, but the mode off and none of them played as a
// drum, writes the very registers of the melodic song: nothing of percussion leaks out.
TEST_F(PercussionTest, ATuneWithoutPercussionWritesWhatItAlwaysDid) {
  auto song = [](bool drumsDefined) {
    replayer.startUp(nullptr);
    std::fill(std::begin(replayer.channelVolume), std::end(replayer.channelVolume), uint8_t{0});
    resetTune();
    for (int n : {1, 2}) {
      setTwoOperatorVoice(tune.instrument(n));
      tune.instrument(n).algorithm = static_cast<uint8_t>(n == 1 ? 4 : 1);
    }
    setTwoOperatorVoice(tune.instrument(3));
    if (drumsDefined) tune.instrument(3).drum = drumCymbal;
    Pattern& p = tune.patterns[0];
    for (int channel = 0; channel < 9; ++channel) {
      p.at(channel, channel) = item(3, 1 + channel, 1 + channel % 2, effectSlideUp, 2);
      p.at(channel + 10, channel) = item(0, 0, 0, effectRetrigger, 2);
      p.at(channel + 20, channel) = item(0, noteOff);
    }
    p.at(40, 7) = item(0, 0, 0, effectVibrato, 36);
    tune.speed = 3;
    replayer.startPattern();
    return tickLog(200);
  };
  const std::string melodic = song(false);
  EXPECT_EQ(song(true), melodic);
  EXPECT_EQ(melodic.find("0BD="), std::string::npos);
}
}  // namespace
