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
  selection.currentPattern = patternNumber;
  selection.currentLine = line;
  selection.orderPosition = orderIndex;
  replayer.startFromLine();
  for (int t = 0; t < tune.speed; ++t) replayer.tick();
}

TEST_F(ReplayerCoreTest, LinesSoundOnTheSpeedthTickAndLogPerTick) {
  tune.speed = 3;
  pattern(0).at(0, 0) = item(4, 1);
  pattern(0).at(1, 2) = item(3, 12);
  pattern(0).at(2, 0) = item(0, noteOff);
  replayer.startSong();
  EXPECT_EQ(tickLog(9),
            "tick 2: 0A3=6B 0B0=00 0B3=11\n"
            "tick 5: 0A5=AE 0B2=00 0B5=0E\n"
            "tick 8: 0B0=00 0B3=11\n");
  EXPECT_EQ(selection.currentLine, 3);
  EXPECT_EQ(replayer.speedCounter, 3);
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
      selection.currentPattern = startPattern;
      replayer.startPattern();
      selection.currentLine = 63;  // the cursor moved while the pattern plays
      for (int t = 0; t < tune.speed; ++t) replayer.tick();
    } else {
      playLineAt(startPattern, 63, c.startIndex);
    }
    EXPECT_EQ(selection.orderPosition, c.position);
    EXPECT_EQ(selection.currentPattern, c.patternAfter);
    EXPECT_EQ(selection.currentLine, c.lineAfter);
    EXPECT_EQ(replayer.speedCounter != 0, c.playing);
    replayer.stopAllSound();
    pattern(startPattern).at(63, 0) = {};
  }
}

TEST_F(ReplayerCoreTest, DamagedOrderListsNeverReadPastTheEntries) {
  // A file may give a length of 0 or name patterns 100-127, which have no grid.
  tune.orderList.length = 0;
  tune.orderList.entries[0] = 120;
  replayer.startSong();
  for (int t = 0; t < 64 * 6 * 3; ++t) replayer.tick();
  EXPECT_EQ(selection.orderPosition, 0);
  EXPECT_EQ(selection.currentPattern, 120);
  EXPECT_NE(replayer.speedCounter, 0);
}

TEST_F(ReplayerCoreTest, F00OnAPatternLineStopsTheSong) {
  pattern(0).at(0, 4) = effectOnly(15, 0);
  pattern(0).at(1, 0) = item(4, 1);
  replayer.startSong();
  tickLog(6);
  EXPECT_EQ(tune.speed, 0);
  EXPECT_EQ(replayer.speedCounter, 0);
  EXPECT_EQ(tickLog(20), "");  // the next line never plays
  tune.speed = 6;
}

TEST_F(ReplayerCoreTest, SpeedEffectChangesTheLineLength) {
  pattern(0).at(0, 0) = effectOnly(15, 2);
  pattern(0).at(1, 0) = item(4, 1);
  pattern(0).at(2, 0) = item(4, 2);
  replayer.startSong();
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
  replayer.startSong();
  tickLog(1);
  replayer.channelEnableMask = 0x1FF & ~0x02;
  // Carrier operator 0 of channel 1 (slot 0x00C) goes to level 0; no key or pitch write.
  EXPECT_EQ(tickLog(2), "tick 0: 04C=7F\ntick 1: 04C=7F\n");
  EXPECT_EQ(replayer.channelVolume[1], 0);
}

TEST_F(ReplayerCoreTest, StartCommandsSetThePositionAndResetTheChannels) {
  setOrder({7, 3});
  selection.currentPattern = 2;
  selection.currentLine = 40;
  selection.orderPosition = 1;
  replayer.channels[4].trackRiffCounter = 3;
  replayer.channelVolume[4] = 50;
  replayer.startSong();
  EXPECT_EQ(selection.currentPattern, 7);
  EXPECT_EQ(selection.currentLine, 0);
  EXPECT_EQ(selection.orderPosition, 0);
  EXPECT_EQ(replayer.speedCounter, tune.speed);
  EXPECT_EQ(replayer.channels[4].trackRiffCounter, 0);
  EXPECT_EQ(replayer.channels[4].index, 4);
  EXPECT_EQ(replayer.channelVolume[4], 0);
  EXPECT_FALSE(replayer.playFlags & playFlagLoopPattern);

  // Any start command while playing only stops.
  replayer.startPattern();
  EXPECT_EQ(replayer.speedCounter, 0);
  EXPECT_FALSE(replayer.playFlags & playFlagLoopPattern);

  selection.currentLine = 40;
  replayer.startPattern();
  EXPECT_TRUE(replayer.playFlags & playFlagLoopPattern);
  EXPECT_EQ(selection.currentPattern, 7);
  EXPECT_EQ(selection.currentLine, 0);
  replayer.stopAllSound();

  selection.currentLine = 40;
  replayer.startFromLine();
  EXPECT_FALSE(replayer.playFlags & playFlagLoopPattern);
  EXPECT_EQ(selection.currentLine, 40);
  replayer.stopAllSound();

  // Playback leaves a track riff view first.
  toggleRiffDisplay();
  EXPECT_EQ(selection.currentPattern, firstTrackRiffBlock);
  replayer.startSong();
  EXPECT_EQ(selection.currentPattern, 7);
  EXPECT_EQ(selection.otherPattern, firstTrackRiffBlock);
}

TEST_F(ReplayerCoreTest, StopAllSoundSilencesEveryChannelButKeepsTheChipMode) {
  replayer.triggerCell(0, 4, 1, 1, 1, 5, 0, 0);
  replayer.channels[0].trackRiffCounter = 2;
  shellMarks = {};
  writes.clear();
  replayer.stopAllSound();
  ASSERT_EQ(writes.size(), 2u * (0xF5 - 0x20 + 1));
  for (const RegisterWrite& w : writes) {
    const int low = w.reg & 0xFF;
    EXPECT_EQ(w.value, low >= 0x60 && low <= 0x9F ? 0xFF : 0x00) << std::hex << w.reg;
    EXPECT_NE(w.reg, 0x104);
    EXPECT_NE(w.reg, 0x105);
  }
  EXPECT_EQ(replayer.channels[0].effects[0].slide, 0);
  EXPECT_EQ(replayer.channels[0].trackRiffCounter, 0);
  EXPECT_TRUE(shellMarks.restoreLogo);
  EXPECT_EQ(replayer.registerShadow[0x105], 1);

  // The logo stays away while another side panel holds.
  shellMarks = {};
  interfaceTimers.sidePanelHold = 5;
  replayer.stopAllSound();
  EXPECT_FALSE(shellMarks.restoreLogo);
  interfaceTimers.sidePanelHold = 0;
}

TEST_F(ReplayerCoreTest, StartUpProgramsTheChip) {
  EXPECT_EQ(replayer.registerShadow[0x01], 0x20);
  EXPECT_EQ(replayer.registerShadow[0x08], 0x00);
  EXPECT_EQ(replayer.registerShadow[0xBD], 0x00);
  EXPECT_EQ(replayer.registerShadow[0x104], 0x00);
  EXPECT_EQ(replayer.registerShadow[0x105], 0x01);
  EXPECT_EQ(replayer.registerShadow[0x1FF], 0xFF);  // never written
  EXPECT_EQ(replayer.masterVolume, 64);
}

TEST_F(ReplayerCoreTest, ToneSlideCellChangesNeitherInstrumentNorNote) {
  setTwoOperatorVoice(tune.instrument(2));
  replayer.triggerCell(0, 4, 1, 1, 0, 0, 0, 0);
  writes.clear();
  replayer.triggerCell(0, 5, 3, 2, 3, 10, 0, 0);
  EXPECT_EQ(takeWrites(), "");
  EXPECT_EQ(replayer.channels[0].instrument, &tune.instrument(1));
  EXPECT_EQ(replayer.channels[0].effects[0].toneTarget, 408);
  EXPECT_EQ(replayer.channels[0].effects[0].toneOctave, 5);
  EXPECT_EQ(replayer.channels[0].effects[0].toneStep, 10);
}

TEST_F(ReplayerCoreTest, TriggerDepthBoundsNesting) {
  replayer.triggerDepth = maxTriggerDepth;
  replayer.triggerCell(0, 4, 1, 1, 0, 0, 0, 0);
  replayer.jamKey(8);
  EXPECT_EQ(takeWrites(), "");
  replayer.triggerDepth = 0;
}

TEST_F(ReplayerCoreTest, NoteKeysPlayOnceAndKeyOffOnlyForTheLastKey) {
  selection.currentChannel = 2;
  replayer.currentOctave = 3;
  selection.currentInstrument = 1;
  replayer.jamKey('q');  // Q: octave offset 1, note 12 -> octave 3, C (686)
  EXPECT_EQ(replayer.lastJamKey, 'q');
  EXPECT_EQ(replayer.channels[2].frequency, 686);
  EXPECT_EQ(replayer.channels[2].octave, 3);
  EXPECT_EQ(replayer.channelMeter[2], 6);
  EXPECT_EQ(replayer.channelFlash[2], 15);
  writes.clear();
  replayer.jamKey('q');  // key repeat
  EXPECT_EQ(takeWrites(), "");
  replayer.jamKey('P');  // 0x50: octave offset 3, note 4 -> octave 5
  EXPECT_EQ(replayer.channels[2].octave, 5);
  EXPECT_EQ(replayer.channels[2].frequency, 432);
  writes.clear();
  replayer.jamKey(0x80 | 'q');  // no longer the last key: nothing
  EXPECT_EQ(takeWrites(), "");
  replayer.jamKey(0x80 | 'P');
  EXPECT_EQ(replayer.lastJamKey, 0);
  EXPECT_EQ(takeWrites(), "0B2=00 0B5=15");  // key off from the shadows
  replayer.jamKey('!');  // below 0x30
  replayer.jamKey('A');  // not a note key
  EXPECT_EQ(takeWrites(), "");
  replayer.jamKey(8);  // backspace: key off whatever was pressed
  EXPECT_EQ(takeWrites(), "0B2=00 0B5=15");
  // Z sits one octave below the others; octaves wrap within 0-7.
  replayer.currentOctave = 0;
  replayer.jamKey('z');
  EXPECT_EQ(replayer.channels[2].octave, 7);
}

TEST_F(ReplayerCoreTest, MetersRiseOnNotesAndFallPerUpdateWhilePlaying) {
  replayer.triggerCell(3, 4, 1, 0, 0, 0, 0, 0);
  replayer.triggerCell(3, 4, 1, 0, 0, 0, 0, 0);
  replayer.triggerCell(3, 4, 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(replayer.channelMeter[3], 13);
  shellMarks = {};
  replayer.updateChannelMeters();  // stopped: nothing
  EXPECT_FALSE(shellMarks.metersChanged);
  replayer.startFromLine();
  replayer.triggerCell(3, 4, 1, 0, 0, 0, 0, 0);
  replayer.updateChannelMeters();
  const ShellMarks marks = takeShellMarks();
  EXPECT_TRUE(marks.metersChanged);
  EXPECT_EQ(marks.meterLevel[3], 13);
  EXPECT_EQ(marks.meterFlash[3], 15);
  EXPECT_EQ(replayer.channelMeter[3], 12);
  EXPECT_EQ(replayer.channelFlash[3], 8);
  EXPECT_FALSE(takeShellMarks().metersChanged);
  interfaceTimers.sidePanelHold = 3;
  replayer.updateChannelMeters();
  EXPECT_EQ(replayer.channelMeter[3], 12);
  interfaceTimers.sidePanelHold = 0;
}

TEST_F(ReplayerCoreTest, LineStepMarksThePlayPositionForRedraw) {
  tune.speed = 1;
  replayer.startSong();
  shellMarks = {};
  replayer.tick();
  ShellMarks marks = takeShellMarks();
  EXPECT_TRUE(marks.redrawPatternView);
  EXPECT_TRUE(marks.redrawPlayPosition);
  replayer.playFlags |= playFlagFullScreenView;
  replayer.tick();
  marks = takeShellMarks();
  EXPECT_FALSE(marks.redrawPatternView);
  EXPECT_TRUE(marks.redrawPlayPosition);
  replayer.playFlags |= playFlagFileCommand;
  replayer.tick();
  marks = takeShellMarks();
  EXPECT_FALSE(marks.redrawPlayPosition);
  tune.speed = 6;
}

TEST_F(ReplayerCoreTest, DroppingARiffStopsTheChannelsPlayingIt) {
  Instrument& instrument = tune.instrument(5);
  ASSERT_TRUE(ensureInstrumentRiff(instrument));
  instrument.riff->at(0, 0) = item(4, 1);
  instrument.riff->at(5, 0) = item(4, 2);
  replayer.triggerCell(6, 4, 0, 5, 0, 0, 0, 0);
  EXPECT_NE(replayer.channels[6].instrumentRiffCounter, 0);
  dropInstrumentRiff(instrument);  // the tune tells the replayer
  EXPECT_EQ(replayer.channels[6].instrumentRiffCounter, 0);
  tickLog(40);
}
}  // namespace
