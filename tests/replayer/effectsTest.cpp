// Effects arithmetic and riffs: slides with octave carry, tone-slide clamping, volume-slide bounds,
// the operator effects, track and instrument riffs with transposition, loops and nesting.
#include <gtest/gtest.h>

#include "replayer/replayer.h"
#include "tests/replayer/replayerTestUtil.h"
#include "tests/replayer/riffFanOutTune.h"

namespace {
using namespace replayertest;
using EffectsTest = ReplayerTest;

void setPitch(int channel, int frequency, int octave) {
  replayer.channels[channel].frequency = static_cast<uint16_t>(frequency);
  replayer.channels[channel].octave = static_cast<uint8_t>(octave);
}

TEST_F(EffectsTest, SlidePitchCarriesAcrossOctavesAndClampsAtTheEnds) {
  struct Case {
    int frequency, octave, amount, frequencyAfter, octaveAfter;
  };
  const Case cases[] = {
      {680, 3, 10, 346, 4},  {680, 7, 10, 686, 7},  {345, 3, -10, 679, 2},
      {345, 0, -10, 342, 0}, {500, 5, -99, 401, 5}, {0, 0, 5, 342, 0},
      {0, 0, -5, 65531 - 344, 1},  // a channel that never played sees a huge value and carries up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frequency) + "/" + std::to_string(c.octave) + " by " +
                 std::to_string(c.amount));
    setPitch(0, c.frequency, c.octave);
    replayer.slidePitch(replayer.channels[0].effects[0], 0, static_cast<int8_t>(c.amount), false);
    EXPECT_EQ(replayer.channels[0].frequency, c.frequencyAfter);
    EXPECT_EQ(replayer.channels[0].octave, c.octaveAfter);
  }
}

TEST_F(EffectsTest, SlideKeepsTheKeyBitsAndWritesBothHalvesWithDetune) {
  Instrument& instrument = tune.instrument(1);
  setTwoOperatorVoice(instrument);
  instrument.algorithm = 2;
  instrument.detune = 3;  // up 2, down 1
  replayer.triggerCell(1, 4, 12, 1, 1, 10, 0, 0);  // slide up 10 from 686 in octave 4
  writes.clear();
  replayer.tickEffects();
  // 686 + 10 carries to 352 in octave 5: B at 354, A at 351, key bits kept.
  EXPECT_EQ(takeWrites(), "0A4=62 0B4=35 0A1=5F 0B1=35");
}

TEST_F(EffectsTest, NeverPlayedChannelSlidingDownEndsClampedInOctave7) {
  replayer.triggerCell(4, 0, 0, 0, 2, 5, 0, 0);
  for (int t = 0; t < 8; ++t) replayer.tickEffects();
  EXPECT_EQ(replayer.channels[4].octave, 7);
  EXPECT_EQ(replayer.channels[4].frequency, 686);
  replayer.tickEffects();  // from there on it slides down normally
  EXPECT_EQ(replayer.channels[4].frequency, 681);
}

TEST_F(EffectsTest, ToneSlideStopsExactlyOnItsTarget) {
  replayer.triggerCell(0, 4, 1, 0, 0, 0, 0, 0);             // 363, octave 4
  replayer.triggerCell(0, 4, 12, 0, 3, 99, 0, 0);           // toward 686, octave 4
  EXPECT_EQ(replayer.channels[0].effects[0].toneStep, 99);
  const int expected[] = {462, 561, 660, 686, 686};
  for (int f : expected) {
    replayer.tickEffects();
    EXPECT_EQ(replayer.channels[0].frequency, f);
    EXPECT_EQ(replayer.channels[0].octave, 4);
  }
  EXPECT_EQ(replayer.channels[0].effects[0].toneStep, 99);  // stays set, keeps clamping
  // Downwards across an octave: from 686 in octave 4 to 363 in octave 3 by 50.
  replayer.triggerCell(0, 3, 1, 0, 3, 50, 0, 0);
  EXPECT_EQ(replayer.channels[0].effects[0].toneStep, -50);
  for (int t = 0; t < 20; ++t) replayer.tickEffects();
  EXPECT_EQ(replayer.channels[0].frequency, 363);
  EXPECT_EQ(replayer.channels[0].octave, 3);
  // 3 without a parameter reuses the remembered speed; at the target it does not move.
  replayer.triggerCell(0, 3, 1, 0, 3, 0, 0, 0);
  EXPECT_EQ(replayer.channels[0].effects[0].toneSpeed, 50);
  EXPECT_EQ(replayer.channels[0].effects[0].toneStep, 0);
}

TEST_F(EffectsTest, VolToneWithoutEarlierTargetSlidesDownTo342InOctave0) {
  replayer.triggerCell(2, 2, 5, 0, 0, 0, 0, 0);
  replayer.triggerCell(2, 0, 0, 0, 5, 20, 0, 0);
  EXPECT_EQ(replayer.channels[2].effects[0].volumeSlide, 20);
  EXPECT_EQ(replayer.channels[2].effects[0].toneSpeed, 20);
  EXPECT_EQ(replayer.channels[2].effects[0].toneStep, -20);
  for (int t = 0; t < 200; ++t) replayer.tickEffects();
  EXPECT_EQ(replayer.channels[2].frequency, 342);
  EXPECT_EQ(replayer.channels[2].octave, 0);
}

TEST_F(EffectsTest, VolumeSlideBounds) {
  struct Case {
    int param, start;
    std::vector<int> after;
  };
  const Case cases[] = {
      {50, 40, {40, 40}},      {49, 64, {15, 0, 0}},   {99, 0, {49, 64, 64}},
      {1, 2, {1, 0, 0}},       {51, 63, {64, 64}},     {10, 64, {54, 44}},
  };
  setTwoOperatorVoice(tune.instrument(1));
  for (const Case& c : cases) {
    SCOPED_TRACE("A" + std::to_string(c.param) + " from " + std::to_string(c.start));
    replayer.triggerCell(0, 4, 1, 1, 0, 0, 0, 0);
    replayer.setChannelVolume(0, c.start);
    replayer.triggerCell(0, 0, 0, 0, 10, c.param, 0, 0);
    for (int v : c.after) {
      replayer.tickEffects();
      EXPECT_EQ(replayer.channelVolume[0], v);
    }
    // The carrier level follows the channel volume.
    EXPECT_EQ(63 - (replayer.registerShadow[0x40 + operatorSlot[0][0]] & 0x3F),
              63 * (replayer.channelVolume[0] * 64 / 64) / 64);
    replayer.channels[0].effects[0] = {};
  }
}

TEST_F(EffectsTest, SetVolumeAndOperatorEffects) {
  Instrument& instrument = tune.instrument(1);
  setTwoOperatorVoice(instrument);
  replayer.triggerCell(5, 4, 1, 1, 12, 32, 0, 0);
  EXPECT_EQ(replayer.channelVolume[5], 32);
  // Operator effects act only from an instrument riff (source 2).
  const uint8_t before = replayer.registerShadow[0x20 + operatorSlot[5][1]];
  replayer.triggerCell(5, 0, 0, 0, 22, 9, 0, 1);
  EXPECT_EQ(replayer.registerShadow[0x20 + operatorSlot[5][1]], before);
  replayer.triggerCell(5, 0, 0, 0, 22, 9, 2, 1);
  EXPECT_EQ(replayer.registerShadow[0x20 + operatorSlot[5][1]], (before & 0xF0) | 9);
  replayer.triggerCell(5, 0, 0, 0, 31, 60, 2, 0);  // V: total level 63 - 60, volumes ignored
  EXPECT_EQ(replayer.registerShadow[0x40 + operatorSlot[5][0]], (1 << 6) | 3);
  replayer.triggerCell(5, 0, 0, 0, 30, 16, 2, 0);  // U16: pair 1 (chip channel A) feedback 6
  EXPECT_EQ(replayer.registerShadow[0xC0 + chipChannelA[5]], 0x10 | (6 << 1));
  replayer.triggerCell(5, 0, 0, 0, 30, 8, 2, 0);  // U08: pair 0, value 8 wraps to 0
  EXPECT_EQ(replayer.registerShadow[0xC0 + chipChannelB[5]], 0x30);
  writes.clear();
  replayer.triggerCell(5, 0, 0, 0, 30, 25, 2, 0);  // pair 2: nothing
  replayer.setOperatorVolume(5, 4, 10);            // operator 4: nothing
  EXPECT_EQ(takeWrites(), "");
}

// Riffs --------------------------------------------------------------------------------------

Grid& trackRiff(int n) { return *tune.blocks[firstTrackRiffBlock + n]; }

TEST_F(EffectsTest, TrackRiffStartsInTheSameTickAndPlaysAtTheTuneSpeed) {
  tune.speed = 2;
  trackRiff(0).at(0, 6) = item(4, 1);
  trackRiff(0).at(1, 6) = item(4, 2);
  trackRiff(0).at(2, 6) = item(4, 3);
  replayer.triggerCell(0, 0, 0, 0, 27, 7, 0, 0);  // R07: riff 0, column 7
  EXPECT_EQ(replayer.channels[0].trackRiffChannel, 6);
  EXPECT_EQ(replayer.channels[0].frequency, 363);
  EXPECT_EQ(tickLog(4),
            "tick 1: 0A3=81 0B0=00 0B3=11\n"
            "tick 3: 0A3=98 0B0=00 0B3=11\n");
  replayer.triggerCell(0, 0, 0, 0, 27, 70, 0, 0);  // R70: units 0 stops the riff
  EXPECT_EQ(replayer.channels[0].trackRiffCounter, 0);
  EXPECT_EQ(tickLog(10), "");
  tune.speed = 6;
}

TEST_F(EffectsTest, TransposeAndPlayRiffWithNotes) {
  trackRiff(1).at(0, 0) = item(3, 12);
  // T with a note: the note only transposes (octave 4 note 12: one octave up).
  replayer.triggerCell(2, 4, 12, 0, 29, 11, 0, 0);
  EXPECT_EQ(replayer.channels[2].octave, 4);
  EXPECT_EQ(replayer.channels[2].frequency, 686);
  EXPECT_EQ(replayer.channels[2].trackRiffNote, 12);
  // T without a note: untransposed, nothing else plays.
  replayer.triggerCell(2, 0, 0, 0, 29, 11, 0, 0);
  EXPECT_EQ(replayer.channels[2].octave, 3);
  // R with a note: the riff's line 0 first, then the cell's own note.
  writes.clear();
  replayer.triggerCell(2, 5, 1, 0, 27, 11, 0, 0);
  EXPECT_EQ(takeWrites(), "0A5=AE 0B2=00 0B5=0E 0A5=6B 0B2=00 0B5=15");
}

TEST_F(EffectsTest, TranspositionArithmetic) {
  struct Case {
    int riffOctave, riffNote, octave, note, octaveAfter, noteAfter;
  };
  const Case cases[] = {
      {3, 12, 4, 5, 4, 5},  // neutral
      {4, 12, 4, 5, 5, 5},  // one octave up
      {3, 2, 3, 12, 3, 2},  // ten semitones down
      {3, 2, 3, 1, 2, 3},   // below C#: into the octave below
      {3, 2, 0, 1, 0, 1},   // octave 0 cannot go lower: note 1
      {0, 12, 1, 7, 0, 7},  // octave clamps at 0
      {7, 12, 6, 7, 7, 7},  // and at 7
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.riffOctave) + "/" + std::to_string(c.riffNote) + " on " +
                 std::to_string(c.octave) + "/" + std::to_string(c.note));
    trackRiff(2).at(0, 3) = item(c.octave, c.note);
    replayer.triggerCell(7, c.riffOctave, c.riffNote, 0, 29, 24, 0, 0);
    EXPECT_EQ(replayer.channels[7].octave, c.octaveAfter);
    EXPECT_EQ(replayer.channels[7].frequency, noteFrequencies[c.noteAfter]);
  }
  // Key off passes untransposed.
  trackRiff(2).at(0, 3) = item(0, noteOff);
  replayer.triggerCell(7, 3, 2, 0, 29, 24, 0, 0);
  EXPECT_EQ(replayer.channels[7].keyOnState, 0);
}

TEST_F(EffectsTest, RiffLoopsBackAtADOnTheNextLine) {
  tune.speed = 1;
  for (int line = 0; line <= 10; ++line) trackRiff(3).at(line, 0) = item(2, 1 + line);
  trackRiff(3).at(11, 0) = item(4, 12, 0, 13, 5);  // D05: never played itself
  replayer.triggerCell(1, 0, 0, 0, 27, 31, 0, 0);
  std::vector<int> played{replayer.channels[1].frequency};
  for (int t = 0; t < 20; ++t) {
    replayer.tick();
    played.push_back(replayer.channels[1].frequency);
  }
  std::vector<int> expected;
  for (int line = 0; line <= 10; ++line) expected.push_back(noteFrequencies[1 + line]);
  for (int i = 0; expected.size() < played.size(); ++i) expected.push_back(noteFrequencies[6 + i % 6]);
  EXPECT_EQ(played, expected);
  tune.speed = 6;
}

TEST_F(EffectsTest, RiffEndsAfterLine63AndF00InARiffStopsOnlyTheRiff) {
  tune.speed = 1;
  trackRiff(4).at(63, 0) = item(3, 3);
  replayer.triggerCell(0, 0, 0, 0, 27, 41, 0, 0);
  for (int t = 0; t < 63; ++t) replayer.tick();
  EXPECT_EQ(replayer.channels[0].frequency, noteFrequencies[3]);
  EXPECT_EQ(replayer.channels[0].trackRiffCounter, 0);

  trackRiff(4).at(2, 0) = effectOnly(15, 0);
  replayer.startSong();
  replayer.triggerCell(0, 0, 0, 0, 27, 41, 0, 0);
  replayer.tick();
  replayer.tick();
  EXPECT_EQ(replayer.channels[0].trackRiffCounter, 0);
  EXPECT_NE(replayer.speedCounter, 0);  // the song plays on
  EXPECT_EQ(tune.speed, 1);
  // F inside a riff sets only that riff's speed.
  trackRiff(4).at(2, 0) = effectOnly(15, 3);
  replayer.triggerCell(0, 0, 0, 0, 27, 41, 0, 0);
  replayer.tick();
  replayer.tick();
  EXPECT_EQ(replayer.channels[0].trackRiffSpeed, 3);
  EXPECT_EQ(tune.speed, 1);
  replayer.stopAllSound();
  tune.speed = 6;
}

TEST_F(EffectsTest, InstrumentRiffTransposesPlaysAllColumnsAndRestartsOnANewInstrumentOnly) {
  Instrument& instrument = tune.instrument(4);
  ASSERT_TRUE(setRiffVoice(instrument, 2));
  instrument.riff->at(0, 0) = item(3, 12);
  instrument.riff->at(0, 6) = effectOnly(22, 7);  // M in column 6: operator 1
  instrument.riff->at(1, 0) = item(3, 12, 0, 18, 0);  // I: untransposed
  instrument.riff->at(2, 0) = item(3, 12, 4);      // names its own instrument: no restart
  // The cell's note (2 in octave 3) becomes the transposition: ten semitones down.
  replayer.triggerCell(8, 3, 2, 4, 0, 0, 0, 0);
  EXPECT_EQ(replayer.channels[8].frequency, noteFrequencies[2]);
  EXPECT_EQ(replayer.channels[8].octave, 3);
  EXPECT_EQ(replayer.registerShadow[0x20 + operatorSlot[8][1]] & 0x0F, 7);
  replayer.tick();
  replayer.tick();
  EXPECT_EQ(replayer.channels[8].frequency, noteFrequencies[12]);  // line 1, effect I
  replayer.tick();
  replayer.tick();
  EXPECT_EQ(replayer.channels[8].instrumentRiffLine, 3);  // line 2 played, the riff ran on
  EXPECT_EQ(replayer.channels[8].frequency, noteFrequencies[2]);
  // A cell naming an instrument without riff ends the riff.
  replayer.triggerCell(8, 3, 2, 1, 0, 0, 0, 0);
  EXPECT_EQ(replayer.channels[8].instrumentRiffCounter, 0);
}

TEST_F(EffectsTest, RiffsStartingRiffsAreBoundedAtEightLevels) {
  // Riff 5 column 0 restarts itself on line 0: every start plays line 0 again at once.
  trackRiff(5).at(0, 0) = item(4, 1, 0, 27, 51);
  replayer.triggerCell(0, 0, 0, 0, 27, 51, 0, 0);
  EXPECT_EQ(replayer.triggerDepth, 0);
  EXPECT_EQ(replayer.channelMeter[0], 13);
  // An instrument riff naming another instrument with a riff that names the first: bounded too.
  Instrument& a = tune.instrument(10);
  Instrument& b = tune.instrument(11);
  ASSERT_TRUE(ensureInstrumentRiff(a));
  ASSERT_TRUE(ensureInstrumentRiff(b));
  a.riff->at(0, 0) = item(4, 0, 11);
  b.riff->at(0, 0) = item(4, 0, 10);
  replayer.triggerCell(1, 0, 0, 10, 0, 0, 0, 0);
  EXPECT_EQ(replayer.triggerDepth, 0);
  for (int t = 0; t < 50; ++t) replayer.tick();
}

// Stops a runaway tick by throwing out of the register write: a replayer without a work bound
// would spend minutes in one tick of the fan-out tune.
struct RunawayTick {};
size_t writesThisTick = 0;
void countWritesOrStop(void*, uint16_t, uint8_t) {
  if (++writesThisTick > 200000) throw RunawayTick{};
}

TEST_F(EffectsTest, RiffsStartingRiffsCostABoundedWorkPerChannelAndTick) {
  fanout::buildRiffFanOutTune();
  replayer.registerTap = countWritesOrStop;
  replayer.startSong();
  int busiest = 0;
  for (int t = 0; t < 40; ++t) {
    SCOPED_TRACE("tick " + std::to_string(t));
    writesThisTick = 0;
    ASSERT_NO_THROW(replayer.tick());
    for (int n = 0; n < replayChannelCount; ++n) {
      EXPECT_LE(replayer.channelCellCount[n], maxCellsPerChannelTick);
      busiest = std::max<int>(busiest, replayer.channelCellCount[n]);
    }
    EXPECT_LE(replayer.tickCellCount, maxCellsPerTick);
    EXPECT_EQ(replayer.triggerDepth, 0);
  }
  EXPECT_EQ(busiest, maxCellsPerChannelTick);  // the shape does reach the bounds
  EXPECT_EQ(replayer.tickCellCount, maxCellsPerTick);
  // A key played between ticks has a budget of its own: it sounds even after a full tick.
  selection.currentChannel = 0;
  selection.currentInstrument = 10;  // no riff: the key's own note sounds
  replayer.channelMeter[0] = 0;
  replayer.jamKey('q');
  EXPECT_GT(replayer.channelMeter[0], 0);
  EXPECT_LE(replayer.channelCellCount[0], maxCellsPerChannelTick);
  replayer.stopAllSound();
}

TEST_F(EffectsTest, RiffHeavyTunesStayWellBelowTheCellBound) {
  // Every column of an instrument riff busy, a column that switches to a second instrument with a
  // riff of its own, a track riff naming the first instrument, all started from the same line:
  // the most a written tune asks of one channel in one tick.
  for (int n : {1, 2}) {
    Instrument& instrument = tune.instrument(n);
    ASSERT_TRUE(setRiffVoice(instrument, 1));
    for (int k = 0; k < gridChannels; ++k) instrument.riff->at(0, k) = item(4, 1 + k, 0, 31, 40);
  }
  tune.instrument(1).riff->at(0, 4) = item(4, 5, 2);
  trackRiff(0).at(0, 0) = item(4, 1, 1, 22, 3);
  tune.patterns[0].at(0, 0) = item(4, 12, 1, 27, 1);
  replayer.startSong();
  int busiest = 0;
  for (int t = 0; t < 12; ++t) {
    replayer.tick();
    busiest = std::max<int>(busiest, replayer.channelCellCount[0]);
  }
  EXPECT_GE(busiest, 30);
  EXPECT_LT(busiest * 3 / 2, maxCellsPerChannelTick);
  EXPECT_LT(busiest * replayChannelCount, maxCellsPerTick);
  replayer.stopAllSound();
}
}  // namespace
