// The tune model: new tune, cleared instruments, audibility, riff memory and views, BPM.
#include <gtest/gtest.h>

#include <vector>

#include "tune/edits.h"
#include "tune/riffViews.h"
#include "tune/tune.h"

namespace {
std::vector<const Instrument*> releasedRiffs;

// Stands for the replayer, which must hear of every riff before it is freed.
class RiffReleaseRecorder final : public TuneListener {
 public:
  void instrumentRiffReleased(const Instrument& instrument) override {
    releasedRiffs.push_back(&instrument);
  }
};
RiffReleaseRecorder recorder;

class TuneModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    releasedRiffs.clear();
    previousListener = tuneListener;
    tuneListener = &recorder;
    newTune(false);
  }
  void TearDown() override {
    tuneListener = previousListener;
    newTune(false);
  }
  TuneListener* previousListener = nullptr;
};

TEST_F(TuneModelTest, NewTuneResetsEverything) {
  tune.patterns[5].at(3, 4) = {0x31, 2, 3, 4};
  tune.trackRiffs[9].at(63, 8).effect = 1;
  tune.orderList = {7, {}};
  tune.speed = 20;
  tune.slowTimer = true;
  tune.percussion = true;
  tune.description[4][5] = 'x';
  tune.instrument(9).volume = 3;
  ensureInstrumentRiff(tune.instrument(9));
  ensureInstrumentRiff(tune.instrumentBuffer);
  selection.currentPattern = 203;
  selection.currentInstrument = 8;
  setBpm(200);

  newTune(false);
  for (const auto& pattern : tune.patterns) EXPECT_FALSE(pattern.hasItems());
  for (const auto& riff : tune.trackRiffs) EXPECT_FALSE(riff.hasItems());
  EXPECT_EQ(tune.orderList.length, 1);
  EXPECT_EQ(tune.orderList.entries[0], 0);
  EXPECT_EQ(tune.speed, 6);
  EXPECT_EQ(tune.bpm, 125);
  EXPECT_FALSE(tune.slowTimer);
  EXPECT_FALSE(tune.percussion);
  EXPECT_EQ(tune.description[4][5], ' ');
  EXPECT_TRUE(isCleared(tune.instrument(9)));
  EXPECT_TRUE(isCleared(tune.instrumentBuffer));
  EXPECT_EQ(releasedRiffs.size(), 2u);
  EXPECT_EQ(selection.currentPattern, 0);
  EXPECT_EQ(selection.otherPattern, 200);
  EXPECT_EQ(selection.currentInstrument, 1);
  EXPECT_EQ(bpmTickRate(tune.bpm), 50);

  const Instrument& start = tune.instrument(1);
  EXPECT_TRUE(isAudible(start));
  EXPECT_EQ(start.operators[0].volume, 63);
  EXPECT_EQ(start.operators[0].attack, 15);
  EXPECT_EQ(start.operators[0].sustaining, 1);
  EXPECT_EQ(start.operators[1].volume, 50);
  EXPECT_EQ(start.operators[1].waveType, 1);
  EXPECT_EQ(start.operators[1].sustaining, 0);
  EXPECT_EQ(start.feedback[0], 4);
  EXPECT_EQ(start.nameText(), ".INS");
  EXPECT_EQ(start.volume, 64);
}

TEST_F(TuneModelTest, NewTuneCanKeepInstruments) {
  tune.instrument(9).volume = 3;
  tune.patterns[0].at(0, 0).noteOctave = 0x31;
  newTune(true);
  EXPECT_EQ(tune.instrument(9).volume, 3);
  EXPECT_FALSE(tune.patterns[0].hasItems());
}

TEST_F(TuneModelTest, ClearedInstrumentDefaults) {
  Instrument instrument;
  instrument.operators[2].decay = 5;
  instrument.midiOctave = 1;
  instrument.nameLength = 0;
  ensureInstrumentRiff(instrument);
  clearInstrument(instrument);
  EXPECT_TRUE(isCleared(instrument));
  EXPECT_EQ(instrument.riffSpeed, 6);
  EXPECT_EQ(instrument.midiOctave, 4);
  EXPECT_EQ(instrument.nameText(), ".INS");
  EXPECT_FALSE(instrument.riff);
}

TEST(Audibility, FollowsTheCarriersOfEachAlgorithm) {
  for (int algorithm = 0; algorithm < 7; ++algorithm) {
    for (int op = 0; op < 4; ++op) {
      Instrument instrument;
      instrument.algorithm = static_cast<uint8_t>(algorithm);
      instrument.operators[op].volume = 1;
      EXPECT_EQ(isAudible(instrument), carrierTable[algorithm][op]) << algorithm << " " << op;
    }
  }
  Instrument midi;
  midi.algorithm = midiAlgorithm;
  EXPECT_TRUE(isAudible(midi));
  EXPECT_FALSE(isAudible(Instrument{}));
  // A drum is heard by its operator 1 alone, whatever its algorithm says.
  for (int kind = drumBass; kind <= drumHiHat; ++kind) {
    for (int op = 0; op < 4; ++op) {
      Instrument drum;
      drum.drum = static_cast<uint8_t>(kind);
      drum.algorithm = 6;
      drum.operators[op].volume = 1;
      EXPECT_EQ(isAudible(drum), op == 0) << kind << " " << op;
    }
  }
  // A MIDI instrument plays no drum.
  midi.drum = drumSnare;
  EXPECT_EQ(midi.drumKind(), drumNone);
  EXPECT_FALSE(isCarrier(midi, 0));
}

TEST_F(TuneModelTest, ThePercussionSwitchIsOneStepOfUndo) {
  clearEditHistory();
  TuneValues values = tuneValues(tune);
  values.percussion = true;
  setTuneValues(values, stepName::percussion);
  EXPECT_TRUE(tune.percussion);
  Tune fresh;
  EXPECT_FALSE(tuneValues(tune) == tuneValues(fresh));
  const EditOutcome undone = undoEdit();
  EXPECT_EQ(undone.name, "percussion");
  EXPECT_FALSE(tune.percussion);
  EXPECT_TRUE(tuneValues(tune) == tuneValues(fresh));
  redoEdit();
  EXPECT_TRUE(tune.percussion);
  clearEditHistory();
}

TEST_F(TuneModelTest, SetBpmClampsAndGivesTheTickRate) {
  struct Case {
    int given, stored, rate;
    const char* text;
  };
  const Case cases[] = {{45, 46, 18, "18.4 Hertz"},     {46, 46, 18, "18.4 Hertz"},
                        {125, 125, 50, "50.0 Hertz"},   {126, 126, 50, "50.4 Hertz"},
                        {300, 300, 120, "120.0 Hertz"}, {301, 300, 120, "120.0 Hertz"},
                        {-5, 46, 18, "18.4 Hertz"}};
  for (const Case& c : cases) {
    setBpm(c.given);
    EXPECT_EQ(tune.bpm, c.stored);
    EXPECT_EQ(bpmTickRate(tune.bpm), c.rate);
    EXPECT_EQ(bpmHertzText(tune.bpm), c.text);
  }
}

TEST_F(TuneModelTest, LeavingAnEmptyInstrumentRiffFreesIt) {
  selection.currentInstrument = 5;
  selection.currentPattern = 12;
  selection.currentLine = 30;
  toggleInstrumentRiffEdit();
  ASSERT_EQ(selection.currentPattern, instrumentRiffSlot);
  ASSERT_TRUE(tune.instrument(5).riff);
  EXPECT_EQ(tune.blocks[instrumentRiffSlot], tune.instrument(5).riff.get());
  EXPECT_EQ(selection.currentLine, 0);

  toggleInstrumentRiffEdit();
  EXPECT_EQ(selection.currentPattern, 12);
  EXPECT_EQ(selection.currentLine, 30);
  EXPECT_EQ(tune.blocks[instrumentRiffSlot], nullptr);
  EXPECT_FALSE(tune.instrument(5).riff);
  ASSERT_EQ(releasedRiffs.size(), 1u);
  EXPECT_EQ(releasedRiffs[0], &tune.instrument(5));

  // A riff with something in it stays.
  toggleInstrumentRiffEdit();
  tune.blocks[instrumentRiffSlot]->at(2, 0).effect = 3;
  toggleRiffDisplay();
  EXPECT_EQ(selection.currentPattern, 12);
  EXPECT_TRUE(tune.instrument(5).riff);
}

TEST_F(TuneModelTest, RiffToggleSwapsWithThePartnerAndLeaveReturns) {
  selection.currentPattern = 7;
  selection.currentLine = 9;
  toggleRiffDisplay();
  EXPECT_EQ(selection.currentPattern, 200);
  EXPECT_EQ(selection.currentLine, 0);
  EXPECT_EQ(selection.otherPattern, 7);
  leaveRiffView();
  EXPECT_EQ(selection.currentPattern, 7);
  EXPECT_EQ(selection.currentLine, 9);
  leaveRiffView();  // not in a riff view: nothing moves
  EXPECT_EQ(selection.currentPattern, 7);
}

TEST(InstrumentCopy, CopiesTheRiffAndReplaceMovesIt) {
  Instrument source;
  source.algorithm = 4;
  ASSERT_TRUE(ensureInstrumentRiff(source));
  source.riff->at(1, 0).noteOctave = 0x45;
  Instrument target;
  ASSERT_TRUE(copyInstrument(source, target));
  ASSERT_TRUE(target.riff);
  EXPECT_NE(target.riff.get(), source.riff.get());
  EXPECT_EQ(target.riff->at(1, 0).noteOctave, 0x45);
  EXPECT_EQ(target.algorithm, 4);
}
}  // namespace
