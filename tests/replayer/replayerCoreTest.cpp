// The line sequence, the order walk, the play and stop commands, the keyboard note player and the
// meters, checked through per-tick register logs and the play position.
#include <gtest/gtest.h>

#include "replayer/replayer.h"
#include "tests/replayer/replayerTestUtil.h"
#include "tune/riffViews.h"

namespace {
using namespace replayertest;
using ReplayerCoreTest = ReplayerTest;

Grid& pattern(int n) { return *tune.blocks[n]; }

void setOrder(std::initializer_list<int> entries) {
  tune.orderList.length = static_cast<uint8_t>(entries.size());
  int i = 0;
  for (int e : entries) tune.orderList.entries[i++] = static_cast<uint8_t>(e);
}

// Plays from the given position until the line on it has been stepped.
void playLineAt(int patternNumber, int line, int orderIndex) {
  currentPattern = patternNumber;
  currentLine = line;
  orderPosition = orderIndex;
  Replayer::startFromLine();
  for (int t = 0; t < tune.speed; ++t) Replayer::tick();
}

TEST_F(ReplayerCoreTest, LinesSoundOnTheSpeedthTickAndLogPerTick) {
  tune.speed = 3;
  pattern(0).at(0, 0) = item(4, 1);
  pattern(0).at(1, 2) = item(3, 12);
  pattern(0).at(2, 0) = item(0, noteOff);
  Replayer::startSong();
  EXPECT_EQ(tickLog(9),
            "tick 2: 0A3=6B 0B0=00 0B3=11\n"
            "tick 5: 0A5=AE 0B2=00 0B5=0E\n"
            "tick 8: 0B0=00 0B3=11\n");
  EXPECT_EQ(currentLine, 3);
  EXPECT_EQ(speedCounter, 3);
}

TEST_F(ReplayerCoreTest, OrderWalk) {
  struct Case {
    const char* name;
    std::vector<int> order;
    int startIndex;
    PatternItem cell;  // on line 63, channel 0
    bool loopPattern;
    int position, patternAfter, lineAfter;
    bool playing;
  };
  const Case cases[] = {
      {"plain advance", {0, 1, 2, 3}, 0, {}, false, 1, 1, 0, true},
      {"wrap to the start", {4, 5}, 1, {}, false, 0, 4, 0, true},
      {"D on line 63 advances twice", {0, 1, 2, 3}, 0, effectOnly(13, 10), false, 2, 2, 10, true},
      {"jump marker", {0, 1, 0x80 | 1}, 1, {}, false, 1, 1, 0, true},
      {"jump marker past the end stops", {3, 1, 0x80 | 5}, 1, {}, false, 0, 3, 0, false},
      {"loop pattern stays", {0, 1}, 0, {}, true, 0, 0, 0, true},
      {"loop pattern with D stays", {0, 1}, 0, effectOnly(13, 7), true, 0, 0, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tune.orderList.length = static_cast<uint8_t>(c.order.size());
    for (size_t i = 0; i < c.order.size(); ++i) tune.orderList.entries[i] = static_cast<uint8_t>(c.order[i]);
    const int startPattern = c.order[static_cast<size_t>(c.startIndex)] & 0x7F;
    pattern(startPattern).at(63, 0) = c.cell;
    if (c.loopPattern) {
      currentPattern = startPattern;
      Replayer::startPattern();
      currentLine = 63;  // the cursor moved while the pattern plays
      for (int t = 0; t < tune.speed; ++t) Replayer::tick();
    } else {
      playLineAt(startPattern, 63, c.startIndex);
    }
    EXPECT_EQ(orderPosition, c.position);
    EXPECT_EQ(currentPattern, c.patternAfter);
    EXPECT_EQ(currentLine, c.lineAfter);
    EXPECT_EQ(speedCounter != 0, c.playing);
    Replayer::stopAllSound();
    pattern(startPattern).at(63, 0) = {};
  }
}

TEST_F(ReplayerCoreTest, DamagedOrderListsNeverReadPastTheEntries) {
  // A file may give a length of 0 or name patterns 100-127, which have no grid.
  tune.orderList.length = 0;
  tune.orderList.entries[0] = 120;
  Replayer::startSong();
  for (int t = 0; t < 64 * 6 * 3; ++t) Replayer::tick();
  EXPECT_EQ(orderPosition, 0);
  EXPECT_EQ(currentPattern, 120);
  EXPECT_NE(speedCounter, 0);
}

TEST_F(ReplayerCoreTest, F00OnAPatternLineStopsTheSong) {
  pattern(0).at(0, 4) = effectOnly(15, 0);
  pattern(0).at(1, 0) = item(4, 1);
  Replayer::startSong();
  tickLog(6);
  EXPECT_EQ(tune.speed, 0);
  EXPECT_EQ(speedCounter, 0);
  EXPECT_EQ(tickLog(20), "");  // the next line never plays
  tune.speed = 6;
}

TEST_F(ReplayerCoreTest, SpeedEffectChangesTheLineLength) {
  pattern(0).at(0, 0) = effectOnly(15, 2);
  pattern(0).at(1, 0) = item(4, 1);
  pattern(0).at(2, 0) = item(4, 2);
  Replayer::startSong();
  const std::string log = tickLog(10);
  EXPECT_NE(log.find("tick 7: 0A3=6B"), std::string::npos) << log;
  EXPECT_NE(log.find("tick 9: 0A3=81"), std::string::npos) << log;
  tune.speed = 6;
}

TEST_F(ReplayerCoreTest, DisabledChannelIsSilencedOnEveryLineAndItsCellsSkipped) {
  setTwoOperatorVoice(tune.instrument(1));
  tune.speed = 1;
  pattern(0).at(0, 1) = item(4, 1, 1);
  pattern(0).at(1, 1) = item(4, 2, 1);
  Replayer::startSong();
  tickLog(1);
  channelEnableMask = 0x1FF & ~0x02;
  // Carrier operator 0 of channel 1 (slot 0x00C) goes to level 0; no key or pitch write.
  EXPECT_EQ(tickLog(2), "tick 0: 04C=7F\ntick 1: 04C=7F\n");
  EXPECT_EQ(channelVolume[1], 0);
}

TEST_F(ReplayerCoreTest, StartCommandsSetThePositionAndResetTheChannels) {
  setOrder({7, 3});
  currentPattern = 2;
  currentLine = 40;
  orderPosition = 1;
  replayChannels[4].trackRiffCounter = 3;
  channelVolume[4] = 50;
  Replayer::startSong();
  EXPECT_EQ(currentPattern, 7);
  EXPECT_EQ(currentLine, 0);
  EXPECT_EQ(orderPosition, 0);
  EXPECT_EQ(speedCounter, tune.speed);
  EXPECT_EQ(replayChannels[4].trackRiffCounter, 0);
  EXPECT_EQ(replayChannels[4].index, 4);
  EXPECT_EQ(channelVolume[4], 0);
  EXPECT_FALSE(playFlags & playFlagLoopPattern);

  // Any start command while playing only stops.
  Replayer::startPattern();
  EXPECT_EQ(speedCounter, 0);
  EXPECT_FALSE(playFlags & playFlagLoopPattern);

  currentLine = 40;
  Replayer::startPattern();
  EXPECT_TRUE(playFlags & playFlagLoopPattern);
  EXPECT_EQ(currentPattern, 7);
  EXPECT_EQ(currentLine, 0);
  Replayer::stopAllSound();

  currentLine = 40;
  Replayer::startFromLine();
  EXPECT_FALSE(playFlags & playFlagLoopPattern);
  EXPECT_EQ(currentLine, 40);
  Replayer::stopAllSound();

  // Playback leaves a track riff view first.
  toggleRiffDisplay();
  EXPECT_EQ(currentPattern, firstTrackRiffBlock);
  Replayer::startSong();
  EXPECT_EQ(currentPattern, 7);
  EXPECT_EQ(otherPattern, firstTrackRiffBlock);
}

TEST_F(ReplayerCoreTest, StopAllSoundSilencesEveryChannelButKeepsTheChipMode) {
  Replayer::triggerCell(0, 4, 1, 1, 1, 5, 0, 0);
  replayChannels[0].trackRiffCounter = 2;
  shellMarks = {};
  writes.clear();
  Replayer::stopAllSound();
  ASSERT_EQ(writes.size(), 2u * (0xF5 - 0x20 + 1));
  for (const RegisterWrite& w : writes) {
    const int low = w.reg & 0xFF;
    EXPECT_EQ(w.value, low >= 0x60 && low <= 0x9F ? 0xFF : 0x00) << std::hex << w.reg;
    EXPECT_NE(w.reg, 0x104);
    EXPECT_NE(w.reg, 0x105);
  }
  EXPECT_EQ(replayChannels[0].effects[0].slide, 0);
  EXPECT_EQ(replayChannels[0].trackRiffCounter, 0);
  EXPECT_TRUE(shellMarks.restoreLogo);
  EXPECT_EQ(registerShadow[0x105], 1);

  // The logo stays away while another side panel holds.
  shellMarks = {};
  sidePanelHold = 5;
  Replayer::stopAllSound();
  EXPECT_FALSE(shellMarks.restoreLogo);
  sidePanelHold = 0;
}

TEST_F(ReplayerCoreTest, StartUpProgramsTheChip) {
  EXPECT_EQ(registerShadow[0x01], 0x20);
  EXPECT_EQ(registerShadow[0x08], 0x00);
  EXPECT_EQ(registerShadow[0xBD], 0x00);
  EXPECT_EQ(registerShadow[0x104], 0x00);
  EXPECT_EQ(registerShadow[0x105], 0x01);
  EXPECT_EQ(registerShadow[0x1FF], 0xFF);  // never written
  EXPECT_EQ(masterVolume, 64);
}

TEST_F(ReplayerCoreTest, ToneSlideCellChangesNeitherInstrumentNorNote) {
  setTwoOperatorVoice(tune.instrument(2));
  Replayer::triggerCell(0, 4, 1, 1, 0, 0, 0, 0);
  writes.clear();
  Replayer::triggerCell(0, 5, 3, 2, 3, 10, 0, 0);
  EXPECT_EQ(takeWrites(), "");
  EXPECT_EQ(replayChannels[0].instrument, &tune.instrument(1));
  EXPECT_EQ(replayChannels[0].effects[0].toneTarget, 408);
  EXPECT_EQ(replayChannels[0].effects[0].toneOctave, 5);
  EXPECT_EQ(replayChannels[0].effects[0].toneStep, 10);
}

TEST_F(ReplayerCoreTest, TriggerDepthBoundsNesting) {
  triggerDepth = maxTriggerDepth;
  Replayer::triggerCell(0, 4, 1, 1, 0, 0, 0, 0);
  Replayer::jamKey(8);
  EXPECT_EQ(takeWrites(), "");
  triggerDepth = 0;
}

TEST_F(ReplayerCoreTest, NoteKeysPlayOnceAndKeyOffOnlyForTheLastKey) {
  currentChannel = 2;
  currentOctave = 3;
  currentInstrument = 1;
  Replayer::jamKey('q');  // Q: octave offset 1, note 12 -> octave 3, C (686)
  EXPECT_EQ(lastJamKey, 'q');
  EXPECT_EQ(replayChannels[2].frequency, 686);
  EXPECT_EQ(replayChannels[2].octave, 3);
  EXPECT_EQ(channelMeter[2], 6);
  EXPECT_EQ(channelFlash[2], 15);
  writes.clear();
  Replayer::jamKey('q');  // key repeat
  EXPECT_EQ(takeWrites(), "");
  Replayer::jamKey('P');  // 0x50: octave offset 3, note 4 -> octave 5
  EXPECT_EQ(replayChannels[2].octave, 5);
  EXPECT_EQ(replayChannels[2].frequency, 432);
  writes.clear();
  Replayer::jamKey(0x80 | 'q');  // no longer the last key: nothing
  EXPECT_EQ(takeWrites(), "");
  Replayer::jamKey(0x80 | 'P');
  EXPECT_EQ(lastJamKey, 0);
  EXPECT_EQ(takeWrites(), "0B2=00 0B5=15");  // key off from the shadows
  Replayer::jamKey('!');  // below 0x30
  Replayer::jamKey('A');  // not a note key
  EXPECT_EQ(takeWrites(), "");
  Replayer::jamKey(8);  // backspace: key off whatever was pressed
  EXPECT_EQ(takeWrites(), "0B2=00 0B5=15");
  // Z sits one octave below the others; octaves wrap within 0-7.
  currentOctave = 0;
  Replayer::jamKey('z');
  EXPECT_EQ(replayChannels[2].octave, 7);
}

TEST_F(ReplayerCoreTest, MetersRiseOnNotesAndFallPerUpdateWhilePlaying) {
  Replayer::triggerCell(3, 4, 1, 0, 0, 0, 0, 0);
  Replayer::triggerCell(3, 4, 1, 0, 0, 0, 0, 0);
  Replayer::triggerCell(3, 4, 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(channelMeter[3], 13);
  shellMarks = {};
  Replayer::updateChannelMeters();  // stopped: nothing
  EXPECT_FALSE(shellMarks.metersChanged);
  Replayer::startFromLine();
  Replayer::triggerCell(3, 4, 1, 0, 0, 0, 0, 0);
  Replayer::updateChannelMeters();
  const ShellMarks marks = takeShellMarks();
  EXPECT_TRUE(marks.metersChanged);
  EXPECT_EQ(marks.meterLevel[3], 13);
  EXPECT_EQ(marks.meterFlash[3], 15);
  EXPECT_EQ(channelMeter[3], 12);
  EXPECT_EQ(channelFlash[3], 8);
  EXPECT_FALSE(takeShellMarks().metersChanged);
  sidePanelHold = 3;
  Replayer::updateChannelMeters();
  EXPECT_EQ(channelMeter[3], 12);
  sidePanelHold = 0;
}

TEST_F(ReplayerCoreTest, LineStepMarksThePlayPositionForRedraw) {
  tune.speed = 1;
  Replayer::startSong();
  shellMarks = {};
  Replayer::tick();
  ShellMarks marks = takeShellMarks();
  EXPECT_TRUE(marks.redrawPatternView);
  EXPECT_TRUE(marks.redrawPlayPosition);
  playFlags |= playFlagFullScreenView;
  Replayer::tick();
  marks = takeShellMarks();
  EXPECT_FALSE(marks.redrawPatternView);
  EXPECT_TRUE(marks.redrawPlayPosition);
  playFlags |= playFlagFileCommand;
  Replayer::tick();
  marks = takeShellMarks();
  EXPECT_FALSE(marks.redrawPlayPosition);
  tune.speed = 6;
}

TEST_F(ReplayerCoreTest, DroppingARiffStopsTheChannelsPlayingIt) {
  Instrument& instrument = tune.instrument(5);
  ASSERT_TRUE(ensureInstrumentRiff(instrument));
  instrument.riff->at(0, 0) = item(4, 1);
  instrument.riff->at(5, 0) = item(4, 2);
  Replayer::triggerCell(6, 4, 0, 5, 0, 0, 0, 0);
  EXPECT_NE(replayChannels[6].instrumentRiffCounter, 0);
  dropInstrumentRiff(instrument);  // through the tune's hook
  EXPECT_EQ(replayChannels[6].instrumentRiffCounter, 0);
  tickLog(40);
}
}  // namespace
