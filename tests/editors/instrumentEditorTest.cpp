// The instrument editor: item movement per algorithm, value steps and typed values, the drawing,
// name editing, the copy buffers, the wipe and the mouse targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fileCommands.h"
#include "screen/playback.h"
#include "editors/editorLinks.h"
#include "editors/instrumentEditor.h"
#include "editors/instrumentItems.h"
#include "editors/midiNotes.h"
#include "midi/midiInput.h"
#include "screen/midiInputState.h"
#include "tests/editors/editorTestUtil.h"

namespace {

using namespace editortest;

Instrument& current() { return tune.instrument(selection.currentInstrument); }

void setAlgorithm(int algorithm) { current().algorithm = static_cast<uint8_t>(algorithm); }

class InstrumentEditor : public EditorFixture {};

TEST_F(InstrumentEditor, OperatorKeysFollowTheAlgorithm) {
  struct Case {
    int algorithm;
    int from;
    void (*handler)(uint16_t);
    int to;
    const char* what;
  };
  const Case cases[] = {
      {0, 18, nextOperator, 6, "Tab from operator 2's volume, two operators"},
      {2, 18, nextOperator, 34, "Tab from operator 2's volume, four operators"},
      {6, 40, nextOperator, 0, "Tab from operator 4 to operator 1"},
      {1, 3, previousOperator, 15, "Shift-Tab from item 3, two operators"},
      {2, 3, previousOperator, 43, "Shift-Tab from item 3, algorithm 2"},
      {6, 3, previousOperator, 43, "Shift-Tab from item 3, algorithm 6"},
      {4, 30, previousOperator, 14, "Shift-Tab from operator 3 to operator 2"},
      {0, 25, nextOperator, 25, "channel items stay"},
      {2, 52, previousOperator, 52, "the second pair's items stay"},
      {2, 30, instrumentEnd, 52, "End on operator 3, algorithm 2"},
      {5, 30, instrumentEnd, 54, "End on operator 3, algorithm 5"},
      {0, 5, instrumentEnd, 27, "End below item 28"},
      {3, 44, instrumentHome, 28, "Home from operator 4"},
      {3, 20, instrumentHome, 0, "Home from operator 2"},
      {0, 27, instrumentItemDown, drumItem, "Down from Algorithm to the Drum item"},
      {0, drumItem, instrumentItemDown, drumItem, "Down stops at the Drum item"},
      {4, drumItem, instrumentItemDown, 28, "Down from the Drum item to operator 3"},
      {4, 28, instrumentItemUp, drumItem, "Up from operator 3 to the Drum item"},
      {1, drumItem, instrumentItemUp, 27, "Up from the Drum item to Algorithm"},
      {7, 27, instrumentItemDown, 27, "a MIDI instrument has no Drum item"},
      {2, drumItem, nextOperator, drumItem, "Tab leaves the Drum item alone"},
      {2, drumItem, previousOperator, drumItem, "Shift-Tab too"},
      {6, drumItem, instrumentHome, 0, "Home from the Drum item"},
      {6, drumItem, instrumentEnd, 27, "End from the Drum item"},
      {7, 7, instrumentItemDown, 7, "Down stops at a MIDI instrument's range"},
  };
  for (const Case& c : cases) {
    setAlgorithm(c.algorithm);
    instrumentEditing.instrumentItem = static_cast<uint16_t>(c.from);
    c.handler(0);
    EXPECT_EQ(instrumentEditing.instrumentItem, c.to) << c.what;
  }
}

TEST_F(InstrumentEditor, DrawingPullsAnItemBackIntoTheRange) {
  setAlgorithm(7);
  instrumentEditing.instrumentItem = 5;
  nextOperator(0);
  EXPECT_EQ(instrumentEditing.instrumentItem, 17);
  drawInstrumentEditor();
  EXPECT_EQ(instrumentEditing.instrumentItem, 7) << "the MIDI instrument's last item";
  setAlgorithm(4);
  instrumentEditing.instrumentItem = 33;
  setAlgorithm(0);
  drawInstrumentEditor();
  EXPECT_EQ(instrumentEditing.instrumentItem, 27);
}

TEST_F(InstrumentEditor, ValuesStepWithinTheirRange) {
  setAlgorithm(0);
  instrumentEditing.instrumentItem = 5;  // ScaleLevel, 0-3
  current().operators[0].scaleLevel = 3;
  instrumentValueUp(0);
  EXPECT_EQ(current().operators[0].scaleLevel, 3);
  instrumentValueDown(0);
  EXPECT_EQ(current().operators[0].scaleLevel, 2);
  instrumentEditing.instrumentItem = 24;  // panning of the first pair
  current().panning[0] = 0;
  instrumentValueDown(0);
  EXPECT_EQ(current().panning[0], 0);
  setAlgorithm(5);
  instrumentEditing.instrumentItem = 53;  // detune
  instrumentValueUp(0);
  EXPECT_EQ(current().detune, 1);
  instrumentEditing.instrumentItem = 54;  // feedback of the second pair
  instrumentValueUp(0);
  EXPECT_EQ(current().feedback[1], 1);
}

TEST_F(InstrumentEditor, TypedValuesAreCheckedDigitByDigit) {
  struct Case {
    int algorithm;
    int item;
    std::vector<KeyCode> keys;
    int expected;
    const char* what;
  };
  const Case cases[] = {
      {0, 6, {digitKey(6), digitKey(3), enterKey}, 63, "volume 63"},
      {0, 6, {digitKey(6), digitKey(4), enterKey}, 6, "64 is out of range"},
      {0, 6, {digitKey(1), digitKey(2), escKey}, 42, "Esc restores"},
      {0, 6, {digitKey(5), digitKey(7), backspaceKey, digitKey(1), enterKey}, 51, "Backspace"},
      {0, 6, {charKey('x'), rightKey, digitKey(9), enterKey}, 9, "other keys do nothing"},
      {7, 3, {digitKey(2), digitKey(6), digitKey(5), enterKey}, 26, "program 265 is out"},
      {7, 3, {digitKey(1), digitKey(2), digitKey(8), enterKey}, 128, "program 128"},
  };
  for (const Case& c : cases) {
    setAlgorithm(c.algorithm);
    current().operators[0].volume = 42;
    current().midiProgram = 42;
    instrumentEditing.instrumentItem = static_cast<uint16_t>(c.item);
    scriptedKeys.assign(c.keys.begin(), c.keys.end());
    enterInstrumentValue(0);
    const int value = c.algorithm == 7 ? current().midiProgram : current().operators[0].volume;
    EXPECT_EQ(value, c.expected) << c.what;
    EXPECT_EQ(replayer.playFlags & playFlagValueEntry, 0) << c.what;
  }
}

TEST_F(InstrumentEditor, EnterFlipsATwoValuedItemWithoutValueEntry) {
  instrumentEditing.instrumentItem = 13;  // operator 2's vibrato
  const uint8_t before = current().operators[1].vibrato;
  enterInstrumentValue(0);
  EXPECT_EQ(current().operators[1].vibrato, before ? 0 : 1);
  enterInstrumentValue(0);
  EXPECT_EQ(current().operators[1].vibrato, before);
}

TEST_F(InstrumentEditor, ValueEntryBlinksTheValue) {
  instrumentEditing.instrumentItem = 6;
  scriptedKeys = {digitKey(3)};
  input.source.waitForKey = [] {
    KeyCode key = nextScriptedKey();
    if (key == digitKey(3)) {
      // Drawn before the first key: the value blinks in white.
      EXPECT_EQ(attributeAt(13, 11), 0x8F);
      EXPECT_EQ(screenRow(11, 13, 3), "000");
      scriptedKeys.push_back(enterKey);
    }
    return key;
  };
  enterInstrumentValue(0);
  EXPECT_EQ(current().operators[0].volume, 3);
  drawInstrumentEditor();
  EXPECT_EQ(attributeAt(13, 11), 0x08);
}

TEST_F(InstrumentEditor, DrawsLabelsValuesAndOperatorNumbers) {
  Instrument& instrument = current();
  instrument.operators[0].multiplier = 0;
  instrument.operators[1].multiplier = 14;
  instrument.operators[0].tremolo = 1;
  instrument.operators[1].tremolo = 0;
  instrument.operators[0].volume = 63;
  instrumentEditing.instrumentItem = 4;
  drawInstrumentEditor();
  EXPECT_EQ(screenRow(9, 2, 10), "Multiplier");
  EXPECT_EQ(screenRow(9, 13, 3), "1/2");
  EXPECT_EQ(attributeAt(2, 9), 0x0F) << "the selected label";
  EXPECT_EQ(attributeAt(2, 10), 0x08);
  EXPECT_EQ(screenRow(9, 39, 3), "015") << "multiplier setting 14 is 15 times";
  EXPECT_EQ(screenRow(5, 13, 3), "ON!");
  EXPECT_EQ(screenRow(5, 39, 3), "OFF");
  EXPECT_EQ(screenRow(11, 13, 3), "063");
  EXPECT_EQ(cellCharacter(textScreen.at(17, 11)), 0xDB) << "a full bar";
  EXPECT_EQ(cellCharacter(textScreen.at(24, 11)), 0xDB);
  EXPECT_EQ(screenRow(4, 4, 1) + screenRow(4, 49, 1), "12");
  EXPECT_EQ(screenRow(19, 28, 10), "Algorithm ");
  EXPECT_EQ(screenRow(3, 24, 5), ".INS ");

  instrument.algorithm = 4;
  instrument.detune = 12;
  instrumentEditing.instrumentItem = 53;
  drawInstrumentEditor();
  EXPECT_EQ(screenRow(4, 4, 1) + screenRow(4, 49, 1), "34");
  EXPECT_EQ(screenRow(19, 2, 10), "Detune    ");
  EXPECT_EQ(screenRow(19, 13, 3), "012");
  EXPECT_EQ(screenRow(19, 28, 10) + screenRow(19, 39, 3), std::string(13, ' '))
      << "table C has no algorithm row";
  instrument.algorithm = 2;
  drawInstrumentEditor();
  EXPECT_EQ(screenRow(19, 2, 10) + screenRow(19, 13, 3), std::string(13, ' '))
      << "table B has no detune";
  EXPECT_EQ(instrumentEditing.instrumentItem, 52);

  patternEditing.focusedEditor = patternEditor;
  drawInstrumentEditor();
  EXPECT_EQ(attributeAt(2, 18), 0x08) << "without the focus no label is selected";
}

TEST_F(InstrumentEditor, FourOperatorWarningBlinksOnChannelsSevenToNine) {
  setAlgorithm(3);
  selection.currentChannel = 2;
  drawInstrumentEditor();
  EXPECT_EQ(screenRow(4, 21, 13), "Chan 1-6 only");
  EXPECT_EQ(attributeAt(21, 4), 0x0F);
  EXPECT_EQ(cellCharacter(textScreen.at(20, 4)), 0xB4);
  selection.currentChannel = 7;
  drawInstrumentEditor();
  EXPECT_EQ(attributeAt(21, 4), 0x8F);
  setAlgorithm(4);
  drawInstrumentEditor();
  for (int x = 20; x <= 34; ++x) EXPECT_EQ(textScreen.at(x, 4), screen.mainScreenCopy.at(x, 4));
}

TEST_F(InstrumentEditor, SidePanelShowsTheAlgorithm) {
  setAlgorithm(5);
  drawInstrumentEditor();
  EXPECT_EQ(screenRow(3, 63, 16).substr(6, 3), "[5]");
  setAlgorithm(7);
  drawInstrumentEditor();
  EXPECT_EQ(textScreen.at(63, 16), sidePanels.logoPanel.at(0, 13)) << "MIDI shows the logo";
}

std::vector<std::string> twoPorts() { return {"Synth A with a long port name here", "B"}; }
std::vector<std::string> noPorts() { return {}; }

TEST_F(InstrumentEditor, MidiPortIsClampedToThePortsAndItsNameSpread) {
  setAlgorithm(7);
  current().midiPort = 3;
  midiInput.listOutputPortNames = twoPorts;
  instrumentEditing.instrumentItem = 0;
  drawInstrumentEditor();
  EXPECT_EQ(current().midiPort, 1) << "stored back";
  EXPECT_EQ(screenRow(5, 13, 3), "001");
  EXPECT_EQ(screenRow(5, 17, 9), "B        ");
  current().midiPort = 0;
  drawInstrumentEditor();
  EXPECT_EQ(screenRow(5, 17, 9), "Synth A w");
  EXPECT_EQ(screenRow(5, 27, 11), "ith a long ");
  EXPECT_EQ(screenRow(5, 39, 3), "por");
  EXPECT_EQ(screenRow(5, 43, 9), "t name he");
  EXPECT_EQ(screenRow(8, 2, 10), "Program # ");
  EXPECT_EQ(screenRow(8, 13, 3), "OFF");

  midiInput.listOutputPortNames = noPorts;
  current().midiProgram = 5;
  drawInstrumentEditor();
  EXPECT_EQ(screenRow(5, 17, 9), "None     ");
  EXPECT_EQ(screenRow(8, 13, 3), "   ") << "blank without ports";
  EXPECT_EQ(screenRow(7, 13, 3), "004") << "the octave still shows";
  instrumentEditing.instrumentItem = 3;
  instrumentValueUp(0);
  EXPECT_EQ(current().midiProgram, 6) << "still changed with the keys";
  midiInput.listOutputPortNames = nullptr;
}

TEST_F(InstrumentEditor, NameEditing) {
  Instrument& instrument = current();
  instrumentEditing.instrumentItem = 0;
  instrumentItemUp(0);
  ASSERT_TRUE(instrumentEditing.nameEditing);
  EXPECT_EQ(instrumentEditing.nameCursor, 4);
  EXPECT_TRUE(nameEditingKey(0x1A5B)) << "[ is typed, not a command";
  EXPECT_EQ(instrument.nameText(), ".INS[");
  EXPECT_EQ(selection.currentInstrument, 1);
  instrumentHome(0);
  EXPECT_TRUE(nameEditingKey(charKey('A')));
  EXPECT_EQ(instrument.nameText(), "A.INS[");
  EXPECT_TRUE(nameEditingKey(deleteKey));
  EXPECT_EQ(instrument.nameText(), "AINS[");
  EXPECT_TRUE(nameEditingKey(backspaceKey));
  EXPECT_EQ(instrument.nameText(), "INS[");
  EXPECT_EQ(instrumentEditing.nameCursor, 0);
  EXPECT_TRUE(nameEditingKey(backspaceKey)) << "at 0 nothing";
  EXPECT_EQ(instrument.nameText(), "INS[");
  instrumentEnd(0);
  EXPECT_TRUE(nameEditingKey(deleteKey)) << "at the end nothing";
  EXPECT_EQ(instrument.nameText(), "INS[");
  EXPECT_FALSE(nameEditingKey(leftKey)) << "to the key table";
  drawInstrumentEditor();
  EXPECT_EQ(screen.cursorX, 24 + 4);
  EXPECT_EQ(screen.cursorY, 3);

  // A full name: an insertion loses the 24th character; at the end nothing visible changes.
  for (char c : std::string("abcdefghijklmnopqrstu")) nameEditingKey(charKey(c));
  EXPECT_EQ(instrument.nameLength, 24);
  instrumentHome(0);
  nameEditingKey(charKey('#'));
  EXPECT_EQ(instrument.nameText(), "#INS[abcdefghijklmnopqrs");
  instrumentEnd(0);
  nameEditingKey(charKey('!'));
  EXPECT_EQ(instrument.nameText(), "#INS[abcdefghijklmnopqrs");
  EXPECT_EQ(instrumentEditing.nameCursor, 24);

  instrumentItemDown(0);
  EXPECT_FALSE(instrumentEditing.nameEditing);
  EXPECT_EQ(instrumentEditing.instrumentItem, 0) << "Down only ends name editing";
  EXPECT_FALSE(nameEditingKey(charKey('a')));
  drawInstrumentEditor();
  EXPECT_EQ(screen.cursorY, hiddenCursorRow);
}

TEST_F(InstrumentEditor, SelectingAnInstrumentEndsNameEditingAndMovesTheRiffView) {
  instrumentEditing.nameEditing = true;
  nextInstrument(0);
  EXPECT_EQ(selection.currentInstrument, 2);
  EXPECT_FALSE(instrumentEditing.nameEditing);
  previousInstrument(0);
  previousInstrument(0);
  EXPECT_EQ(selection.currentInstrument, 1);
  selection.currentInstrument = 127;
  nextInstrument(0);
  EXPECT_EQ(selection.currentInstrument, 127);

  selection.currentInstrument = 4;
  tune.instrument(5).riff.reset(new Riff());
  tune.instrument(5).riff->at(0, 0).effect = 7;
  toggleInstrumentRiffDisplay(0);
  ASSERT_EQ(selection.currentPattern, instrumentRiffSlot);
  nextInstrument(0);
  EXPECT_EQ(selection.currentInstrument, 5);
  EXPECT_EQ(selection.currentPattern, instrumentRiffSlot);
  EXPECT_EQ(tune.blocks[instrumentRiffSlot], tune.instrument(5).riff.get());
  EXPECT_FALSE(tune.instrument(4).riff) << "the empty riff left behind is dropped";
}

TEST_F(InstrumentEditor, CopiedInstrumentsKeepSeparateRiffs) {
  Instrument& source = tune.instrument(1);
  ASSERT_TRUE(ensureInstrumentRiff(source));
  source.riff->at(3, 0).effect = 9;
  copyInstrument(0);
  selection.currentInstrument = 2;
  pasteInstrument(0);
  Instrument& target = tune.instrument(2);
  ASSERT_TRUE(target.riff);
  EXPECT_NE(target.riff.get(), source.riff.get());
  EXPECT_NE(tune.instrumentBuffer.riff.get(), source.riff.get());
  EXPECT_EQ(target.riff->at(3, 0).effect, 9);
  EXPECT_EQ(target.nameText(), source.nameText());
  EXPECT_TRUE(target.operators == source.operators);
  target.riff->at(3, 0).effect = 1;
  EXPECT_EQ(source.riff->at(3, 0).effect, 9);
  EXPECT_EQ(tune.instrumentBuffer.riff->at(3, 0).effect, 9);

  // A copy without a riff releases the buffer's old one; pasting it takes the target's riff away.
  selection.currentInstrument = 3;
  copyInstrument(0);
  EXPECT_FALSE(tune.instrumentBuffer.riff);
  selection.currentInstrument = 2;
  pasteInstrument(0);
  EXPECT_FALSE(target.riff);
}

TEST_F(InstrumentEditor, OperatorCopyAndPaste) {
  setAlgorithm(4);
  current().operators[2].attack = 11;
  instrumentEditing.instrumentItem = 30;
  copyOperator(0);
  instrumentEditing.instrumentItem = 45;
  pasteOperator(0);
  EXPECT_TRUE(current().operators[3] == current().operators[2]);
  instrumentEditing.instrumentItem = 25;
  instrumentEditing.operatorClipBuffer.attack = 3;
  pasteOperator(0);
  EXPECT_EQ(current().operators[0].attack, 15) << "channel items paste nothing";
  instrumentEditing.instrumentItem = 2;
  instrumentEditing.nameEditing = true;
  pasteOperator(0);
  EXPECT_EQ(current().operators[0].attack, 15) << "not while the name is edited";
  instrumentEditing.nameEditing = false;
  setAlgorithm(7);
  pasteOperator(0);
  EXPECT_EQ(current().operators[0].attack, 15) << "nor on a MIDI instrument";
}

TEST_F(InstrumentEditor, WipeAsksAndStopsTheRunningRiff) {
  Instrument& instrument = current();
  ASSERT_TRUE(ensureInstrumentRiff(instrument));
  instrument.riff->at(0, 0).effect = 12;
  instrument.riff->at(0, 0).param = 30;
  instrument.riffSpeed = 1;
  selection.currentChannel = 0;
  jamKey('q');
  ASSERT_NE(replayer.channels[0].instrumentRiffCounter, 0) << "the riff runs";

  keys({charKey('n')});
  deleteInstrument(0);
  EXPECT_TRUE(instrument.riff) << "no keeps it";
  EXPECT_EQ(screenRow(37, 18, 44), "Sure you want to WIPE this instrument [y/n]?");

  keys({charKey('x'), charKey('y')});
  deleteInstrument(0);
  EXPECT_FALSE(instrument.riff);
  EXPECT_EQ(replayer.channels[0].instrumentRiffCounter, 0);
  EXPECT_EQ(instrument.nameLength, 0);
  EXPECT_EQ(instrument.volume, 0);
  EXPECT_EQ(instrument.riffSpeed, 0);
  EXPECT_EQ(instrument.midiOctave, 0);
  EXPECT_TRUE(instrument.operators[0] == OperatorSettings{});
  {
    AudioStateLock lock;
    for (int i = 0; i < 10; ++i) replayer.tick();  // nothing reads the freed riff
  }
  instrumentEditing.nameEditing = true;
  deleteInstrument(0);  // asks nothing while the name is edited
}

TEST_F(InstrumentEditor, MouseSelectsChangesAndStartsNameEditing) {
  patternEditing.focusedEditor = patternEditor;
  EXPECT_TRUE(instrumentItemsMouseClick(30, 11));  // operator 2's volume label area
  EXPECT_EQ(patternEditing.focusedEditor, instrumentEditor);
  EXPECT_EQ(instrumentEditing.instrumentItem, 18);
  EXPECT_TRUE(instrumentItemsMouseClick(51, 19)) << "the last cell of the label area";
  EXPECT_EQ(instrumentEditing.instrumentItem, 27);
  EXPECT_FALSE(instrumentItemsMouseClick(27, 11)) << "between the two columns";
  EXPECT_TRUE(instrumentItemsMouseClick(10, 17)) << "the Drum item";
  EXPECT_EQ(instrumentEditing.instrumentItem, drumItem);
  EXPECT_FALSE(instrumentItemsMouseClick(40, 17)) << "the drum line is no item";
  setAlgorithm(4);
  instrumentEditing.instrumentItem = 30;
  EXPECT_FALSE(instrumentItemsMouseClick(10, 17)) << "no Drum item beside operators 3 and 4";
  setAlgorithm(0);

  instrumentEditing.instrumentItem = 6;
  current().operators[0].volume = 60;
  EXPECT_TRUE(instrumentItemsMouseDrag(5, 11, 5));
  EXPECT_EQ(current().operators[0].volume, 63) << "clamped";
  EXPECT_TRUE(instrumentItemsMouseWheel(3, 7, -1));
  EXPECT_EQ(current().operators[0].sustaining, 1) << "wheel away raises the value under the mouse";
  EXPECT_EQ(instrumentEditing.instrumentItem, 6) << "the wheel does not select";
  EXPECT_TRUE(instrumentItemsMouseWheel(3, 7, 1));
  EXPECT_EQ(current().operators[0].sustaining, 0);

  EXPECT_TRUE(instrumentNameMouseClick(26, 3));
  EXPECT_TRUE(instrumentEditing.nameEditing);
  EXPECT_EQ(instrumentEditing.nameCursor, 2);
  EXPECT_TRUE(instrumentNameMouseClick(40, 3));
  EXPECT_EQ(instrumentEditing.nameCursor, 4) << "at most the name's length";
  EXPECT_FALSE(instrumentNameMouseClick(48, 3));
  endNameEditing();
  EXPECT_FALSE(instrumentEditing.nameEditing);
}

TEST_F(InstrumentEditor, KeyTableReachesTheEditor) {
  instrumentEditing.instrumentItem = 0;
  EXPECT_TRUE(dispatchKey(downKey));
  EXPECT_EQ(instrumentEditing.instrumentItem, 1);
  patternEditing.focusedEditor = orderEditor;
  EXPECT_TRUE(dispatchKey(0x1B5D));
  EXPECT_EQ(selection.currentInstrument, 2) << "] in every window";
  patternEditing.focusedEditor = instrumentEditor;
  current().operators[1].waveType = 0;
  instrumentEditing.instrumentItem = 23;
  EXPECT_TRUE(dispatchKey(rightKey));
  EXPECT_EQ(current().operators[1].waveType, 1);
}

TEST_F(InstrumentEditor, TheMainLoopOffersKeysToTheNameFirst) {
  instrumentEditing.instrumentItem = 0;
  dispatchMainKey(upKey);
  ASSERT_TRUE(instrumentEditing.nameEditing);
  dispatchMainKey(0x1A5B);  // [
  dispatchMainKey(0x4F31);  // keypad 1 types its digit instead of switching channel 1
  EXPECT_EQ(current().nameText(), ".INS[1");
  EXPECT_EQ(selection.currentInstrument, 1);
  EXPECT_EQ(replayer.channelEnableMask, 0x1FF);
  dispatchMainKey(0x009B);  // the release of [ goes on to the note player
  dispatchMainKey(enterKey);
  EXPECT_FALSE(instrumentEditing.nameEditing);
  dispatchMainKey(0x1A5B);
  EXPECT_EQ(current().nameText(), ".INS[1") << "now [ selects";
  EXPECT_EQ(selection.currentInstrument, 1);
  dispatchMainKey(0x1B5D);
  EXPECT_EQ(selection.currentInstrument, 2);
}

TEST_F(InstrumentEditor, DrumItemEditsThroughTheEditLayerAndIsUndone) {
  instrumentEditing.instrumentItem = 27;
  dispatchMainKey(downKey);
  ASSERT_EQ(instrumentEditing.instrumentItem, drumItem);
  dispatchMainKey(rightKey);
  EXPECT_EQ(current().drum, drumBass);
  dispatchMainKey(rightKey);
  EXPECT_EQ(current().drum, drumSnare);
  dispatchMainKey(0x2C1A);  // CTRL-Z
  EXPECT_EQ(current().drum, drumBass);
  EXPECT_EQ(trimmed(statusMessage()), "Undo: instr. item");
  scriptedKeys = {digitKey(6), digitKey(5), enterKey};
  enterInstrumentValue(0);
  EXPECT_EQ(current().drum, drumHiHat) << "6 is past the last drum";
  dispatchMainKey(0x2C1A);
  EXPECT_EQ(current().drum, drumBass) << "the typed value was one step";
  dispatchMainKey(leftKey);
  dispatchMainKey(leftKey);
  EXPECT_EQ(current().drum, drumNone) << "and none below the bass drum";
}

TEST_F(InstrumentEditor, DrumsStayTwoOperatorVoicesAndMidiInstrumentsPlayNone) {
  struct Case {
    int algorithm, drum, item;
    std::vector<KeyCode> keys;  // Right or Left, or Enter and the digits typed
    int algorithmAfter, drumAfter;
    const char* what;
  };
  const Case cases[] = {
      {4, drumNone, drumItem, {rightKey}, 0, drumBass, "a drum on algorithm 4 chains 2 -> 1"},
      {2, drumNone, drumItem, {rightKey}, 0, drumBass, "and on algorithm 2"},
      {6, drumNone, drumItem, {rightKey}, 1, drumBass, "side by side on algorithm 6"},
      {1, drumNone, drumItem, {rightKey}, 1, drumBass, "algorithm 1 stays"},
      {1, drumSnare, 27, {rightKey}, 1, drumSnare, "a drum's algorithm stops at 1"},
      {0, drumSnare, 27, {enterKey, digitKey(5), enterKey}, 1, drumSnare, "typed 5 too"},
      {1, drumHiHat, 27, {leftKey}, 0, drumHiHat, "0 and 1 are free"},
      {0, drumTom, 27, {enterKey, digitKey(7), enterKey}, 7, drumNone, "MIDI: Drum back to none"},
      {6, drumNone, 27, {leftKey}, 5, drumNone, "a voice's algorithm as before"},
  };
  for (const Case& c : cases) {
    setAlgorithm(c.algorithm);
    current().drum = static_cast<uint8_t>(c.drum);
    instrumentEditing.instrumentItem = static_cast<uint16_t>(c.item);
    const KeyCode first = c.keys.front();
    scriptedKeys.assign(c.keys.begin() + 1, c.keys.end());
    dispatchMainKey(first);
    EXPECT_EQ(current().algorithm, c.algorithmAfter) << c.what;
    EXPECT_EQ(current().drum, c.drumAfter) << c.what;
  }
}

TEST_F(InstrumentEditor, DrumRowNamesTheDrumAndWhatItShares) {
  struct Case {
    int algorithm, drum;
    bool percussion;
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {0, drumNone, true, "none", ""},
      {0, drumBass, true, "Bass drum", "Pitch: its own"},
      {1, drumSnare, true, "Snare drum", "Pitch: with Hi-hat"},
      {0, drumHiHat, true, "Hi-hat", "Pitch: with Snare drum"},
      {0, drumTom, true, "Tom", "Pitch: with Top cymbal"},
      {0, drumCymbal, true, "Top cymbal", "Pitch: with Tom"},
      {0, drumCymbal, false, "Top cymbal", "Percussion off: CTRL-K"},
  };
  for (const Case& c : cases) {
    setAlgorithm(c.algorithm);
    current().drum = static_cast<uint8_t>(c.drum);
    tune.percussion = c.percussion;
    instrumentEditing.instrumentItem = drumItem;
    drawInstrumentEditor();
    EXPECT_EQ(screenRow(17, 2, 10), "Drum      ") << c.name;
    EXPECT_EQ(attributeAt(2, 17), 0x0F) << "the selected label";
    EXPECT_EQ(trimmed(screenRow(17, 13, 13)), c.name);
    EXPECT_EQ(trimmed(screenRow(17, 28, 24)), c.line) << c.name;
    EXPECT_EQ(screenRow(17, 1, 1) + screenRow(17, 26, 1) + screenRow(17, 52, 1),
              screenRow(18, 1, 1) + screenRow(18, 26, 1) + screenRow(18, 52, 1))
        << "the row is framed as an item row";
  }
  // Beside operators 3 and 4, and for a MIDI instrument, the rule is back.
  setAlgorithm(4);
  instrumentEditing.instrumentItem = 30;
  drawInstrumentEditor();
  for (int x = 1; x <= 52; ++x) EXPECT_EQ(textScreen.at(x, 17), screen.mainScreenCopy.at(x, 17));
  setAlgorithm(7);
  instrumentEditing.instrumentItem = drumItem;
  drawInstrumentEditor();
  EXPECT_EQ(instrumentEditing.instrumentItem, 7) << "no Drum item for a MIDI instrument";
  for (int x = 1; x <= 52; ++x) EXPECT_EQ(textScreen.at(x, 17), screen.mainScreenCopy.at(x, 17));
}

TEST_F(InstrumentEditor, DrumViewLightsWhatTheDrumHearsAndDimsTheRest) {
  struct Case {
    int drum, algorithm;
    int x, y;  // the item's label
    bool heard;
    const char* what;
  };
  const Case cases[] = {
      {drumSnare, 0, 2, 5, true, "the snare drum's tremolo"},
      {drumSnare, 0, 2, 6, false, "its vibrato: the pitch is the hi-hat's"},
      {drumSnare, 0, 2, 9, false, "its multiplier"},
      {drumSnare, 0, 2, 11, true, "its volume"},
      {drumSnare, 0, 28, 11, false, "operator 2"},
      {drumSnare, 0, 28, 18, false, "feedback"},
      {drumSnare, 0, 2, 18, true, "panning"},
      {drumHiHat, 1, 2, 9, true, "the hi-hat's multiplier"},
      {drumBass, 0, 28, 11, true, "the bass drum's operator 2 on algorithm 0"},
      {drumBass, 0, 28, 18, true, "and its feedback"},
      {drumBass, 1, 28, 11, false, "operator 2 on algorithm 1: silent"},
      {drumNone, 0, 28, 11, false, "a voice: all as before, in dark grey"},
  };
  patternEditing.focusedEditor = patternEditor;  // no label is selected
  for (const Case& c : cases) {
    setAlgorithm(c.algorithm);
    current().drum = static_cast<uint8_t>(c.drum);
    current().operators[0].volume = 63;
    current().operators[1].volume = 63;
    drawInstrumentEditor();
    const uint8_t expected = c.heard ? 0x07 : 0x08;
    EXPECT_EQ(attributeAt(c.x, c.y), expected) << c.what << ": label";
    EXPECT_EQ(attributeAt(c.x + 11, c.y), expected) << c.what << ": value";
    EXPECT_EQ(attributeAt(c.x + 15, c.y), expected) << c.what << ": bar";
  }
}

TEST_F(InstrumentEditor, SidePanelDrawsTheDrumAndWhereItPlays) {
  struct Case {
    int drum, algorithm;
    const char* heading;
    const char* place;
  };
  const Case cases[] = {
      {drumBass, 0, "[BD]", " channel 7"},   {drumSnare, 0, "[SD]", " channel 8's"},
      {drumTom, 1, "[TT]", " channel 9's"},  {drumCymbal, 0, "[CY]", " channel 9's"},
      {drumHiHat, 0, "[HH]", " channel 8's"},
  };
  const auto panelText = [] {
    std::string all;
    for (int row = 3; row < 3 + 18; ++row) all += screenRow(row, 63, 16) + "\n";
    return all;
  };
  for (const Case& c : cases) {
    setAlgorithm(c.algorithm);
    current().drum = static_cast<uint8_t>(c.drum);
    drawInstrumentEditor();
    EXPECT_EQ(screenRow(3, 63, 16).substr(5, 4), c.heading);
    EXPECT_NE(panelText().find(c.place), std::string::npos) << c.heading;
  }
  setAlgorithm(0);
  current().drum = drumBass;
  drawInstrumentEditor();
  EXPECT_NE(panelText().find("\xB3" "2" "\xC3"), std::string::npos) << "operator 2 modulates 1";
  setAlgorithm(1);
  drawInstrumentEditor();
  EXPECT_EQ(panelText().find("2"), std::string::npos) << "operator 1 alone on algorithm 1";
}

TEST_F(InstrumentEditor, TwoVoiceInstrumentsBlinkOnChannelsSevenToNineWhileDrumsPlayThere) {
  struct Case {
    int algorithm;
    bool percussion;
    int channel;
    bool warned;
  };
  const Case cases[] = {
      {4, true, 6, true}, {6, true, 8, true}, {5, true, 5, false},
      {4, false, 7, false}, {1, true, 7, false}, {7, true, 7, false},
  };
  for (const Case& c : cases) {
    setAlgorithm(c.algorithm);
    tune.percussion = c.percussion;
    selection.currentChannel = c.channel;
    drawInstrumentEditor();
    SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << ", channel " << c.channel + 1);
    if (c.warned) {
      EXPECT_EQ(screenRow(4, 20, 14), "Ops 1-2 on 7-9");
      EXPECT_EQ(attributeAt(20, 4), 0x8F);
      EXPECT_EQ(cellCharacter(textScreen.at(19, 4)), 0xB4);
      EXPECT_EQ(cellCharacter(textScreen.at(34, 4)), 0xC3);
    } else {
      for (int x = 19; x <= 34; ++x) EXPECT_EQ(textScreen.at(x, 4), screen.mainScreenCopy.at(x, 4));
    }
  }
}

TEST_F(InstrumentEditor, ADrumPlayedWithPercussionOffSaysSo) {
  current().drum = drumSnare;
  tune.percussion = false;
  dispatchMainKey(0x1071);  // q, a note key
  EXPECT_EQ(trimmed(statusMessage()), "Percussion mode off");
  dispatchMainKey(0x10F1);  // its release
  showStatusMessage("");
  tune.percussion = true;
  dispatchMainKey(0x1071);
  EXPECT_EQ(trimmed(statusMessage()), "");
  dispatchMainKey(0x10F1);
  tune.percussion = false;
  current().drum = drumNone;
  dispatchMainKey(0x1071);
  EXPECT_EQ(trimmed(statusMessage()), "") << "a voice";
  dispatchMainKey(0x10F1);
  current().drum = drumSnare;
  midiInput.channels = 1;
  input.midiInputQueue.push_back({0x90, 60, 100});
  processMidiInput();
  EXPECT_EQ(trimmed(statusMessage()), "Percussion mode off") << "from the MIDI keyboard";
  input.midiInputQueue.push_back({0x80, 60, 0});
  processMidiInput();
  midiInput.channels = 0;
}

TEST_F(InstrumentEditor, NewTuneResetsTheEditor) {
  instrumentEditing.instrumentItem = 30;
  instrumentEditing.nameEditing = true;
  instrumentEditing.operatorClipBuffer.attack = 4;
  startNewTune(false);
  EXPECT_EQ(instrumentEditing.instrumentItem, 0);
  EXPECT_FALSE(instrumentEditing.nameEditing);
  EXPECT_TRUE(instrumentEditing.operatorClipBuffer == OperatorSettings{});
}

}  // namespace
