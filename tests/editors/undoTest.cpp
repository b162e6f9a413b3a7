// Undo and redo through the edit layer: every kind of change, made with the real keys, is undone
// to a tune equal byte for byte to the one before and redone to the one after; the cursor, the
// status line, the typing steps and the history's bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/undoCommands.h"
#include "tests/editors/editorTestUtil.h"
#include "tests/editors/patternTestUtil.h"
#include "editors/descriptionEditor.h"
#include "app/instrumentFileCommands.h"
#include "screen/instrumentTake.h"
#include "editors/instrumentEditor.h"
#include "editors/instrumentItems.h"
#include "tune/edits.h"
#include "tune/tuneFile.h"

namespace {

using namespace patternTest;

constexpr KeyCode ctrlZ = 0x2C1A, ctrlY = 0x1519, ctrlC = 0x2E03, ctrlV = 0x2F16, ctrlK = 0x250B;

// A deep copy of the live tune's content.
std::unique_ptr<Tune> snapshot() {
  auto copy = std::make_unique<Tune>();
  AudioStateLock lock;
  EXPECT_TRUE(copyTuneContent(tune, *copy));
  return copy;
}

bool sameGrid(const Grid& a, const Grid& b) {
  return std::equal(a.items.begin(), a.items.end(), b.items.begin(),
                    [](const PatternItem& x, const PatternItem& y) {
                      return x.noteOctave == y.noteOctave && x.instrument == y.instrument &&
                             x.effect == y.effect && x.param == y.param;
                    });
}

// Every part of the content equal: grids, instruments with their riffs, the copy buffer, the
// order list, the description and the tune-wide values.
bool sameTuneContent(const Tune& a, const Tune& b) {
  for (size_t i = 0; i < a.patterns.size(); ++i) {
    if (!sameGrid(a.patterns[i], b.patterns[i])) return false;
  }
  for (size_t i = 0; i < a.trackRiffs.size(); ++i) {
    if (!sameGrid(a.trackRiffs[i], b.trackRiffs[i])) return false;
  }
  for (int n = 1; n <= instrumentCount; ++n) {
    if (!sameInstrument(a.instrument(n), b.instrument(n))) return false;
  }
  return sameInstrument(a.instrumentBuffer, b.instrumentBuffer) && a.orderList == b.orderList &&
         a.description == b.description && tuneValues(a) == tuneValues(b);
}

// Equal content, and equal file images (which is what the user keeps).
void expectSameTune(const Tune& expected, const char* when) {
  EXPECT_TRUE(sameTuneContent(tune, expected)) << when;
  EXPECT_EQ(writeCurrentTune(tune), writeCurrentTune(expected)) << when;
}

struct EditCase {
  const char* name;
  std::function<void()> prepare;  // state before the edit, not part of the history
  std::function<void()> edit;     // the keys of one change
  const char* status;             // the status line after the undo
};

class UndoFixture : public PatternEditorFixture {
 protected:
  void SetUp() override {
    PatternEditorFixture::SetUp();
    installEditViewSource();
  }
  static std::string status() { return editortest::statusMessage(); }
  static std::string statusText() {
    std::string s = status();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
  }
};

void typeKeys(std::string_view characters) {
  for (char c : characters) dispatchMainKey(static_cast<uint8_t>(c));
}

// Keys for a prompt or a key loop of the command, then the command's key.
void pressWithScript(KeyCode key, std::initializer_list<KeyCode> script) {
  for (KeyCode k : script) scriptedKeys.push_back(k);
  dispatchMainKey(key);
}

void focusInstrumentEditor(int item) {
  switchEditor(instrumentEditor);
  instrumentEditing.instrumentItem = static_cast<uint16_t>(item);
}

void setUpInstrument(int number) {
  Instrument& instrument = tune.instrument(number);
  instrument.operators[0].multiplier = 3;
  instrument.operators[1].volume = 50;
  instrument.feedback[0] = 5;
  ensureInstrumentRiff(instrument);
  instrument.riff->at(2, 0) = PatternItem{0x35, 0, 0, 0};
}

void fillPattern(int block) {
  for (int line = 0; line < gridLines; line += 3) {
    for (int channel = 0; channel < gridChannels; ++channel) {
      tune.blocks[block]->at(line, channel) =
          PatternItem{static_cast<uint8_t>(0x31 + channel % 12), 2, 0, 0};
    }
  }
}

const std::vector<EditCase>& editCases() {
  static const std::vector<EditCase> cases = {
      {"note entry", [] {}, [] { typeKeys("q"); }, "Undo: note entry"},
      {"key off", [] { fillPattern(0); },
       [] { dispatchMainKey(backspaceKey); }, "Undo: key off"},
      {"instrument digits",
       [] {
         fillPattern(0);
         selection.currentColumn = 2;
       },
       [] { typeKeys("1"); }, "Undo: value entry"},
      {"effect digits",
       [] { selection.currentColumn = 4; },
       [] { typeKeys("C"); }, "Undo: value entry"},
      {"effect that wakes an old tune's H J K Q S",
       [] {
         tune.extendedEffects = false;
         tune.patterns[0].at(9, 3) = PatternItem{0x45, 1, 19, 47};
         selection.currentColumn = 4;
       },
       [] { typeKeys("H"); }, "Undo: value entry"},
      {"wipe", [] { fillPattern(0); }, [] { dispatchMainKey(spaceKey); }, "Undo: wipe"},
      {"line insert",
       [] {
         fillPattern(0);
         selection.currentLine = 2;
         selection.currentChannel = 4;
       },
       [] { dispatchMainKey(insertKey); }, "Undo: line insert"},
      {"line delete",
       [] {
         fillPattern(0);
         selection.currentChannel = 8;
       },
       [] { dispatchMainKey(deleteKey); }, "Undo: line delete"},
      {"range paste",
       [] {
         fillPattern(0);
         dispatchMainKey(f1Key);
         selection.currentLine = 6;
         selection.currentChannel = 3;
         dispatchMainKey(f1Key);
         selection.currentLine = 61;
         selection.currentChannel = 7;
       },
       [] { dispatchMainKey(f2Key); }, "Undo: paste"},
      {"pattern paste",
       [] {
         fillPattern(0);
         dispatchMainKey(f3Key);
         selection.currentPattern = 5;
       },
       [] { dispatchMainKey(f4Key); }, "Undo: pattern paste"},
      {"track riff note",
       [] {
         selection.currentPattern = firstTrackRiffBlock + 3;
         selection.currentLine = 10;
       },
       [] { typeKeys("w"); }, "Undo: note entry"},
      {"speed", [] {}, [] { dispatchMainKey(f9Key); }, "Undo: speed"},
      {"BPM", [] {}, [] { dispatchMainKey(shiftF10Key); }, "Undo: BPM"},
      {"timer mode", [] {}, [] { dispatchMainKey(charKey('*')); }, "Undo: timer mode"},
      {"percussion mode", [] {}, [] { dispatchMainKey(ctrlK); }, "Undo: percussion"},
      {"percussion mode off, from the instrument editor while a drum is chosen",
       [] {
         tune.percussion = true;
         tune.instrument(1).drum = drumSnare;
         focusInstrumentEditor(drumItem);
       },
       [] { dispatchMainKey(ctrlK); }, "Undo: percussion"},
      {"drum item",
       [] { focusInstrumentEditor(drumItem); },
       [] { dispatchMainKey(rightKey); }, "Undo: instr. item"},
      {"clear tune",
       [] {
         fillPattern(0);
         fillPattern(7);
         tune.instrument(9).volume = 12;
         tune.description[3].fill('x');
         tune.orderList.length = 3;
         tune.orderList.entries[1] = 7;
         tune.bpm = 150;
       },
       [] {
         scriptedKeys.push_back(yKey);
         dispatchMainKey(ctrlA);
       },
       "Undo: clear tune"},
      {"clear keeping instruments",
       [] {
         fillPattern(0);
         tune.instrument(9).volume = 12;
         ensureInstrumentRiff(tune.instrument(9));
         tune.instrument(9).riff->at(4, 0) = PatternItem{0x21, 0, 0, 0};
       },
       [] {
         scriptedKeys.push_back(yKey);
         dispatchMainKey(ctrlT);
       },
       "Undo: clear tune"},
      {"instrument item",
       [] { focusInstrumentEditor(5); },  // scale level 0-3
       [] { dispatchMainKey(rightKey); }, "Undo: instr. item"},
      {"typed instrument value",
       [] { focusInstrumentEditor(6); },
       [] { pressWithScript(enterKey, {charKey('4'), charKey('2'), enterKey}); },
       "Undo: instr. item"},
      {"instrument name, typed as one step",
       [] {
         focusInstrumentEditor(0);
         instrumentEditing.nameEditing = true;
         instrumentEditing.nameCursor = 1;
       },
       [] {
         dispatchMainKey(charKey('a'));
         dispatchMainKey(charKey('b'));
         dispatchMainKey(backspaceKey);
         dispatchMainKey(charKey('c'));
       },
       "Undo: name"},
      {"operator paste",
       [] {
         setUpInstrument(1);
         focusInstrumentEditor(0);
         dispatchMainKey(ctrlC);
         instrumentEditing.instrumentItem = 12;
       },
       [] { dispatchMainKey(ctrlV); }, "Undo: operator paste"},
      {"instrument copy",
       [] {
         setUpInstrument(1);
         focusInstrumentEditor(0);
       },
       [] { dispatchMainKey(f3Key); }, "Undo: instr. copy"},
      {"instrument paste",
       [] {
         setUpInstrument(1);
         focusInstrumentEditor(0);
         dispatchMainKey(f3Key);
         selection.currentInstrument = 4;
       },
       [] { dispatchMainKey(f4Key); }, "Undo: instr. paste"},
      {"instrument wipe",
       [] {
         setUpInstrument(1);
         focusInstrumentEditor(0);
       },
       [] { pressWithScript(deleteKey, {yKey}); }, "Undo: instr. wipe"},
      {"instrument riff note",
       [] {
         focusInstrumentEditor(0);
         dispatchMainKey(ctrlR);  // into the riff, in the pattern editor
         selection.currentLine = 5;
       },
       [] { typeKeys("e"); }, "Undo: note entry"},
      {"instrument taken from a preview",
       [] { setUpInstrument(2); selection.currentInstrument = 2; },
       [] {
         InstrumentTake take;
         {
           AudioStateLock lock;
           tune.instrument(2).operators[3].attack = 9;
           dropInstrumentRiff(tune.instrument(2));
         }
         take.finish(stepName::instrumentLoad);
       },
       "Undo: instr. load"},
      {"order value",
       [] {
         switchEditor(orderEditor);
         tune.orderList.length = 3;
       },
       [] { dispatchMainKey(rightKey); }, "Undo: order edit"},
      {"order insert",
       [] {
         switchEditor(orderEditor);
         tune.orderList.length = 3;
         tune.orderList.entries = {1, 2, 3};
         selection.orderPosition = 1;
       },
       [] { dispatchMainKey(insertKey); }, "Undo: order insert"},
      {"order delete",
       [] {
         switchEditor(orderEditor);
         tune.orderList.length = 3;
         tune.orderList.entries = {1, 2, 3};
       },
       [] { dispatchMainKey(deleteKey); }, "Undo: order delete"},
      {"jump marker",
       [] {
         switchEditor(orderEditor);
         tune.orderList.length = 3;
         selection.orderPosition = 2;
       },
       [] { dispatchMainKey(backslashKey); }, "Undo: jump marker"},
      {"description, typed as one step",
       [] { descriptionEditing.descriptionCursor = DescriptionCursor{3, 10}; },
       [] {
         pressWithScript(ctrlD, {charKey('H'), charKey('i'), backspaceKey, insertKey,
                                 charKey('o'), escKey});
       },
       "Undo: description"},
  };
  return cases;
}

TEST_F(UndoFixture, EveryEditIsUndoneToTheTuneBeforeAndRedoneToTheTuneAfter) {
  for (const EditCase& c : editCases()) {
    SCOPED_TRACE(c.name);
    startNewTune(false);
    c.prepare();
    clearEditHistory();
    const auto before = snapshot();
    c.edit();
    const auto after = snapshot();
    ASSERT_FALSE(sameTuneContent(*before, *after)) << "the edit changed nothing";

    dispatchMainKey(ctrlZ);
    expectSameTune(*before, "after the undo");
    EXPECT_EQ(statusText(), c.status);

    dispatchMainKey(ctrlY);
    expectSameTune(*after, "after the redo");
    EXPECT_EQ(statusText().substr(0, 6), "Redo: ");

    // Undo again, and CTRL-SHIFT-Z redoes as CTRL-Y does.
    dispatchMainKey(ctrlZ);
    expectSameTune(*before, "after the second undo");
    input.shiftHeld = true;
    dispatchMainKey(ctrlZ);
    input.shiftHeld = false;
    expectSameTune(*after, "after CTRL-SHIFT-Z");
  }
}

TEST_F(UndoFixture, EmptyHistorySaysSoAndChangesNothing) {
  const auto before = snapshot();
  dispatchMainKey(ctrlZ);
  EXPECT_EQ(statusText(), nothingToUndoMessage);
  dispatchMainKey(ctrlY);
  EXPECT_EQ(statusText(), nothingToRedoMessage);
  expectSameTune(*before, "after undo and redo of nothing");

  // A loaded tune starts a fresh history: the tune it replaced is not reached by undo.
  typeKeys("qwe");
  auto loaded = std::make_unique<Tune>();
  loaded->patterns[3].at(0, 0) = PatternItem{0x41, 1, 0, 0};
  adoptLoadedTune(*loaded);
  const auto afterLoad = snapshot();
  dispatchMainKey(ctrlZ);
  EXPECT_EQ(statusText(), nothingToUndoMessage);
  expectSameTune(*afterLoad, "after an undo following the load");
}

TEST_F(UndoFixture, UndoPutsTheCursorBackWhereTheNoteWent) {
  selection.currentPattern = 4;
  selection.currentLine = 20;
  selection.currentChannel = 6;
  type("qwe");  // three notes, lines 20-22, each its own step
  EXPECT_EQ(selection.currentLine, 23);
  selection.currentPattern = 9;
  selection.currentLine = 50;
  selection.currentChannel = 0;
  dispatchMainKey(ctrlZ);
  EXPECT_EQ(selection.currentPattern, 4);
  EXPECT_EQ(selection.currentLine, 22);
  EXPECT_EQ(selection.currentChannel, 6);
  EXPECT_EQ(tune.patterns[4].at(22, 6).noteOctave, 0);
  EXPECT_NE(tune.patterns[4].at(21, 6).noteOctave, 0);
  dispatchMainKey(ctrlZ);
  EXPECT_EQ(selection.currentLine, 21);
  EXPECT_EQ(tune.patterns[4].at(21, 6).noteOctave, 0);
  dispatchMainKey(ctrlY);
  EXPECT_NE(tune.patterns[4].at(21, 6).noteOctave, 0);
}

TEST_F(UndoFixture, HistoryKeepsAtLeastAThousandStepsAndStaysBounded) {
  const auto start = snapshot();
  // Paste whole patterns over and over: the largest cell steps there are.
  fillPattern(0);
  clearEditHistory();
  const auto filled = snapshot();
  dispatchMainKey(f3Key);
  for (int i = 0; i < 1200; ++i) {
    // Each visit of a pattern changes it: filled by F4 on the even rounds, emptied on the odd.
    selection.currentPattern = 1 + i % 98;
    if ((i / 98) % 2 == 0) {
      dispatchMainKey(f4Key);
    } else {
      setCells(selection.currentPattern, 0, 0, gridLines, gridChannels, start->patterns[0].items,
               stepName::patternPaste);
    }
  }
  for (int i = 0; i < 1200; ++i) EXPECT_TRUE(undoEdit().done);
  EXPECT_FALSE(undoEdit().done);
  expectSameTune(*filled, "after undoing all 1,200 steps");

  for (int i = 0; i < static_cast<int>(editHistoryStepLimit) + 100; ++i) {
    setCell(0, i % gridLines, 0, PatternItem{static_cast<uint8_t>(1 + i % 12), 1, 0, 0},
            stepName::noteEntry);
  }
  // The newest editHistoryStepLimit steps are kept, small cell steps all of them.
  size_t undone = 0;
  while (undoEdit().done) ++undone;
  EXPECT_EQ(undone, editHistoryStepLimit);

  // Steps that each keep most of the tune: the byte bound keeps far fewer of them.
  clearEditHistory();
  for (int i = 0; i < 200; ++i) {
    auto next = snapshot();
    for (Grid& grid : next->patterns) {
      for (PatternItem& item : grid.items) item = PatternItem{static_cast<uint8_t>(1 + i % 12), 1, 1, 1};
    }
    replaceWholeTune(*next, stepName::patternPaste);
  }
  undone = 0;
  while (undoEdit().done) ++undone;
  EXPECT_GE(undone, 1u);
  EXPECT_LT(undone, 200u);  // each keeps about 460 KB
}

TEST_F(UndoFixture, UndoWhilePlayingLeavesThePlayPositionAlone) {
  type("q");
  dispatchMainKey(f6Key);
  ASSERT_TRUE(songPlaying());
  int line;
  {
    AudioStateLock lock;
    selection.currentLine = 30;
    line = selection.currentLine;
  }
  dispatchMainKey(ctrlZ);
  EXPECT_EQ(tune.patterns[0].at(0, 0).noteOctave, 0);
  EXPECT_EQ(selection.currentLine, line);
  stopAllSound();
}

}  // namespace
