// The pattern view on the text screen: borders and separators, the item fields and their colours,
// the riff preview, the status fields, the channel headers and the large track view.
#include <gtest/gtest.h>

#include "screen/sidePanels.h"
#include "editors/midiNotes.h"
#include "midi/midiInput.h"
#include "screen/midiInputState.h"
#include "tests/editors/patternTestUtil.h"

namespace {

using namespace patternTest;

class PatternView : public PatternEditorFixture {};

std::string border(uint8_t junction) {
  std::string s(80, static_cast<char>(0xCD));
  for (int n = 0; n < 8; ++n) s[9 * n + 8] = static_cast<char>(junction);
  return s;
}

TEST_F(PatternView, BordersFrameTheGridAroundTheCursorLine) {
  selection.currentLine = 0;
  draw();
  for (int y = 26; y <= 35; ++y) EXPECT_EQ(text(y, 0, 80), std::string(80, ' ')) << y;
  EXPECT_EQ(text(36, 0, 80), border(0xCB));
  EXPECT_EQ(attribute(36, 0), 0x07);
  EXPECT_EQ(text(37, 0, 9), "--- ----\xBA");
  EXPECT_EQ(text(48, 0, 8), "--- ----") << "line 11 on the last row";
  EXPECT_EQ(screen.cursorY, 37);

  selection.currentLine = 63;
  draw();
  EXPECT_EQ(text(37, 0, 8), "--- ----");
  EXPECT_EQ(text(38, 0, 80), border(0xCA));
  for (int y = 39; y <= 48; ++y) EXPECT_EQ(text(y, 0, 80), std::string(80, ' ')) << y;
}

TEST_F(PatternView, SeparatorsMarkBeatsAndBars) {
  selection.currentLine = 16;  // lines 5-27 are shown, line L on row 21 + L
  draw();
  const struct {
    int line;
    uint8_t separator;
  } cases[] = {{5, 0xBA}, {8, 0xD7}, {12, 0xD7}, {16, 0xCE}, {17, 0xBA}, {20, 0xD7}};
  for (const auto& c : cases) {
    for (int n = 0; n < 8; ++n) {
      EXPECT_EQ(cellCharacter(textScreen.at(9 * n + 8, 21 + c.line)), c.separator) << c.line;
    }
  }
  selection.currentLine = 0;
  draw();
  EXPECT_EQ(cellCharacter(textScreen.at(8, 37)), 0xBA) << "line 0 is no bar line";
}

TEST_F(PatternView, FieldsShowNotesInstrumentsAndEffects) {
  const struct {
    PatternItem item;
    const char* shown;
  } cases[] = {
      {{0x7C, 0, 0, 0}, "C-8 ----"},  // note 12 is shown one octave up
      {{0x31, 0x7F, 0, 0}, "C#37F---"}, {{0x31, 5, 0, 0}, "C#3 5---"},
      {{0x00, 5, 0, 0}, "--- ----"},  // an instrument without a note is hidden
      {{0x0F, 0, 0, 0}, "OFF ----"},    {{0x0D, 0, 0, 0}, "OFF ----"},
      {{0x20, 3, 0, 0}, "OFF 3---"},   // octave bits without a note
      {{0x00, 0, 0, 42}, "--- ----"},  // a lone parameter is not shown
      {{0x00, 0, 10, 7}, "--- -A07"},   {{0x4B, 0x10, 31, 99}, "B-410V99"},
  };
  selection.currentLine = 0;
  for (const auto& c : cases) {
    tune.patterns[0].at(0, 4) = c.item;
    draw();
    EXPECT_EQ(text(37, 36, 8), c.shown);
  }
}

TEST_F(PatternView, ColoursOfOrdinaryCursorAndMarkedLines) {
  setItem(0, 5, 1, 0x31, 0x12, 10, 5);
  setItem(0, 6, 1, 0x31, 0x12, 10, 5);
  selection.currentLine = 6;
  draw();
  // Line 5 on row 36 is ordinary; line 6 is the cursor line.
  EXPECT_EQ(attribute(36, 9), 0x0A);
  EXPECT_EQ(attribute(36, 12), 0x02);
  EXPECT_EQ(attribute(36, 14), 0x0A);
  EXPECT_EQ(attribute(36, 0), 0x01) << "the dashes of an empty field";
  EXPECT_EQ(attribute(37, 9), 0x1A);
  EXPECT_EQ(attribute(37, 12), 0x12);
  EXPECT_EQ(attribute(37, 14), 0x1A);
  EXPECT_EQ(attribute(37, 0), 0x1F);
  patternEditing.rangeMark = RangeMark{5, 0};
  selection.currentChannel = 1;
  draw();
  for (int y : {36, 37}) {
    EXPECT_EQ(attribute(y, 9), 0x3A);
    EXPECT_EQ(attribute(y, 12), 0x32);
    EXPECT_EQ(attribute(y, 0), 0x31);
    EXPECT_EQ(attribute(y, 18), y == 37 ? 0x1F : 0x01) << "channel 2 is outside the range";
  }
  EXPECT_EQ(screen.cursorX, 9);
  selection.currentColumn = 6;
  draw();
  EXPECT_EQ(screen.cursorX, 16);
}

TEST_F(PatternView, FourOperatorInstrumentsWarnOnChannelsSevenToNine) {
  tune.instrument(3).algorithm = 2;
  tune.instrument(4).algorithm = 3;
  tune.instrument(5).algorithm = 4;
  setItem(0, 0, 5, 0x31, 3, 0, 0);
  setItem(0, 0, 6, 0x31, 3, 0, 0);
  setItem(0, 0, 8, 0x31, 4, 0, 0);
  setItem(0, 0, 7, 0x31, 5, 0, 0);
  selection.currentLine = 1;
  draw();
  EXPECT_EQ(attribute(36, 9 * 5 + 4), 0x02) << "channel 6 has four-operator pairs";
  EXPECT_EQ(attribute(36, 9 * 6 + 4), 0x84);
  EXPECT_EQ(attribute(36, 9 * 8 + 4), 0x84);
  EXPECT_EQ(attribute(36, 9 * 7 + 4), 0x02) << "algorithm 4 plays anywhere";
  selection.currentLine = 0;
  draw();
  EXPECT_EQ(attribute(37, 9 * 6 + 4), 0x94) << "on the cursor line";
}

TEST_F(PatternView, RiffPreviewLendsEmptyFieldsFromTheTrackRiff) {
  // R13: riff R1, its column headed -3-.
  setItem(201, 0, 2, 0x41, 7, 0, 0);
  setItem(201, 1, 2, 0x00, 0, 10, 3);
  setItem(201, 2, 2, 0x43, 0, 0, 0);
  setItem(0, 4, 0, 0, 0, effectPlayRiff, 13);
  setItem(0, 5, 0, 0x31, 0, 0, 0);
  selection.currentLine = 4;
  draw();
  EXPECT_EQ(text(36, 0, 8), "--- ----") << "line 3 is before the riff";
  EXPECT_EQ(text(37, 0, 8), "C#4 7R13");
  EXPECT_EQ(attribute(37, 0), 0x13) << "the note from the riff, cursor line";
  EXPECT_EQ(attribute(37, 4), 0x13);
  EXPECT_EQ(attribute(37, 5), 0x1A) << "the grid's own effect";
  EXPECT_EQ(text(38, 0, 8), "C#3 -A03") << "the grid's note, the riff's effect";
  EXPECT_EQ(attribute(38, 0), 0x0A);
  EXPECT_EQ(attribute(38, 5), 0x03);
  EXPECT_EQ(text(39, 0, 8), "D#4 ----");
  EXPECT_EQ(attribute(39, 3), 0x01) << "a riff item's missing instrument is still blank";
  EXPECT_EQ(tune.patterns[0].at(5, 0).effect, 0) << "the grid is not changed";

  // A units digit of 0 stops the preview; so does an F in the grid.
  setItem(0, 5, 0, 0, 0, effectPlayRiff, 10);
  draw();
  EXPECT_EQ(text(38, 0, 8), "--- -R10");
  EXPECT_EQ(text(39, 0, 8), "--- ----");
  setItem(0, 5, 0, 0, 0, effectSetSpeed, 6);
  draw();
  EXPECT_EQ(text(38, 0, 8), "--- -F06");
  EXPECT_EQ(text(39, 0, 8), "--- ----");
}

TEST_F(PatternView, RiffPreviewStopsAtAnFInTheRiffAndFollowsItsD) {
  setItem(200, 0, 0, 0x41, 0, 0, 0);
  setItem(200, 1, 0, 0x42, 0, 0, 0);  // skipped: the D after it jumps first
  setItem(200, 2, 0, 0x00, 0, effectLineJump, 5);
  setItem(200, 5, 0, 0x44, 0, 0, 0);
  setItem(200, 6, 0, 0x00, 0, effectSetSpeed, 3);
  setItem(200, 7, 0, 0x45, 0, 0, 0);
  setItem(0, 0, 3, 0, 0, effectTranspose, 1);
  selection.currentLine = 0;
  draw();
  EXPECT_EQ(text(37, 27, 8), "C#4 -T01");
  EXPECT_EQ(text(38, 27, 8), "--- ----") << "the line before the D is not shown";
  EXPECT_EQ(text(39, 27, 8), "E-4 ----") << "line 5 of the riff";
  EXPECT_EQ(text(40, 27, 8), "--- ----") << "the F ends the preview";
  EXPECT_EQ(text(41, 27, 8), "--- ----");
}

TEST_F(PatternView, OutOfRangeValuesDrawWithoutReachingOutside) {
  // Values no editor writes; a damaged grid must still draw within its cells.
  setItem(0, 0, 6, 0x31, 0xC8, effectPlayRiff, 255);  // riff 225 does not exist
  setItem(0, 1, 6, 0x31, 0, 0, 0);
  setItem(0, 2, 6, 0x00, 0, 31, 250);
  selection.currentLine = 1;
  draw();
  EXPECT_EQ(text(36, 54, 8), "C#3C8R55");
  EXPECT_EQ(text(37, 54, 8), "C#3 ----") << "no preview from a riff that does not exist";
  EXPECT_EQ(text(38, 54, 8), "--- -V50");
}

TEST_F(PatternView, RiffStartedAboveTheShownLinesIsPreRolled) {
  for (int line = 0; line < 64; ++line) {
    setItem(205, line, 8, static_cast<uint8_t>(0x30 | (line % 11 + 1)), 0, 0, 0);
  }
  setItem(0, 2, 8, 0, 0, effectPlayRiff, 59);
  selection.currentLine = 40;  // line 29 on the first row
  draw();
  // Riff line 0 plays on grid line 2, so grid line 29 shows riff line 27: note 27 % 11 + 1 = 6.
  EXPECT_EQ(text(26, 72, 3), "F#3");
  EXPECT_EQ(text(38, 72, 3), "G-3") << "line 41 shows riff line 39: note 7";
}

TEST_F(PatternView, InstrumentRiffShowsOnlyEffectsBeyondTheFirstChannel) {
  tune.instrument(1).riff = std::make_unique<Riff>();
  tune.blocks[instrumentRiffSlot] = tune.instrument(1).riff.get();
  selection.currentPattern = instrumentRiffSlot;
  tune.instrument(1).riff->at(0, 0) = PatternItem{0x31, 2, 0, 0};
  tune.instrument(1).riff->at(0, 1) = PatternItem{0x31, 2, 12, 40};
  draw();
  EXPECT_EQ(text(37, 0, 17), "C#3 2---\xBA     C40");
  EXPECT_EQ(attribute(37, 9), 0x00);
  EXPECT_EQ(text(22, 22, 2), "IR");
  tune.blocks[instrumentRiffSlot] = nullptr;
  selection.currentPattern = 0;
}

TEST_F(PatternView, StatusFieldsAndShiftShowingTheBpm) {
  selection.currentLine = 7;
  selection.currentPattern = 42;
  replayer.currentOctave = 5;
  tune.speed = 9;
  selection.currentInstrument = 0x2C;
  draw();
  EXPECT_EQ(text(22, 2, 47), "Line: 07\xCF \xD5Pattern: 42\xCF \xD5Octave: 05\xCF \xD5Speed: 09");
  EXPECT_EQ(text(3, 19, 2), "2C");
  input.shiftHeld = true;
  draw();
  EXPECT_EQ(text(22, 40, 9), " BPM: 125");
  EXPECT_EQ(attribute(22, 41), 0x07);
  EXPECT_EQ(attribute(22, 46), 0x0F);
  input.shiftHeld = false;
  selection.currentPattern = 207;
  draw();
  EXPECT_EQ(text(22, 22, 2), "R7");
  EXPECT_EQ(text(22, 40, 9), "Speed: 09");
}

TEST_F(PatternView, CtrlKSwitchesPercussionInEveryEditorAndPercShowsUnderTheSpeed) {
  constexpr KeyCode ctrlK = 0x250B;
  const auto status = [] { return trimmed(screenRow(statusFieldRow, statusFieldColumn, statusFieldWidth)); };
  draw();
  const std::string rule = text(23, 40, 9);
  press({ctrlK});
  EXPECT_TRUE(tune.percussion);
  EXPECT_EQ(status(), "Percussion mode on");
  draw();
  EXPECT_EQ(text(23, 40, 9), rule.substr(0, 2) + "PERC" + rule.substr(6));
  EXPECT_EQ(attribute(23, 42), 0x70);
  setTrackDisplayMaximised(true);
  draw();
  EXPECT_EQ(text(4, 42, 4), "PERC") << "the large view's fields";
  setTrackDisplayMaximised(false);

  // While playing, from the instrument editor and the order list.
  press({f5Key});
  ASSERT_TRUE(songPlaying());
  for (EditorWindow window : {instrumentEditor, orderEditor}) {
    patternEditing.focusedEditor = window;
    const bool before = tune.percussion;
    press({ctrlK});
    EXPECT_NE(tune.percussion, before) << window;
  }
  EXPECT_TRUE(songPlaying()) << "the song plays on";
  patternEditing.focusedEditor = patternEditor;
  stopAllSound();
  press({ctrlK});
  EXPECT_FALSE(tune.percussion);
  EXPECT_EQ(status(), "Percussion mode off");
  draw();
  EXPECT_EQ(text(23, 40, 9), rule) << "the rule is whole again";
  press({0x2C1A});  // CTRL-Z
  EXPECT_TRUE(tune.percussion);
  EXPECT_EQ(status(), "Undo: percussion");
}

TEST_F(PatternView, TheUnheardNoteOfADrumPairIsRed) {
  tune.percussion = true;
  tune.instrument(1).drum = drumSnare;
  tune.instrument(2).drum = drumHiHat;
  tune.instrument(3).drum = drumTom;
  tune.instrument(4).drum = drumBass;
  // Line 1: snare C-4 on channel 1, hi-hat D-4 on channel 3: the hi-hat's D-4 sounds for both.
  setItem(0, 1, 0, 0x41, 1, 0, 0);
  setItem(0, 1, 2, 0x43, 2, 0, 0);
  // Line 2: the same note for both, a lone tom, and two bass drums.
  setItem(0, 2, 0, 0x41, 1, 0, 0);
  setItem(0, 2, 1, 0x41, 2, 0, 0);
  setItem(0, 2, 4, 0x45, 3, 0, 0);
  setItem(0, 2, 5, 0x41, 4, 0, 0);
  setItem(0, 2, 6, 0x43, 4, 0, 0);
  // Line 3: three strikes of the pair; the snare on channel 9 sets the pitch.
  setItem(0, 3, 3, 0x43, 2, 0, 0);
  setItem(0, 3, 5, 0x41, 1, 0, 0);
  setItem(0, 3, 8, 0x41, 1, 0, 0);
  selection.currentLine = 3;
  draw();
  const auto noteColour = [](int line, int channel) { return attribute(37 + line - 3, 9 * channel); };
  EXPECT_EQ(noteColour(1, 0), 0x04) << "the snare's note does not sound";
  EXPECT_EQ(noteColour(1, 2), 0x0A);
  for (int channel : {0, 1, 4, 5, 6}) EXPECT_EQ(noteColour(2, channel), 0x0A) << channel;
  EXPECT_EQ(noteColour(3, 3), 0x14) << "red on the cursor line";
  EXPECT_EQ(noteColour(3, 5), 0x1A) << "the note that sounds";
  EXPECT_EQ(noteColour(3, 8), 0x1A);
  tune.percussion = false;
  draw();
  EXPECT_EQ(noteColour(1, 0), 0x0A) << "with percussion off no drum sounds at all";
}

TEST_F(PatternView, ChannelHeadersShowMutedAndMidiChannels) {
  replayer.channelEnableMask = 0x1FF & ~(1u << 2);
  midiInput.channels = (1u << 4) | (1u << 2);
  draw();
  EXPECT_EQ(text(24, 2, 3), "-1-");
  EXPECT_EQ(text(24, 74, 3), "-9-");
  EXPECT_EQ(attribute(24, 3), 0x79);
  EXPECT_EQ(attribute(24, 21), 0x70) << "muted wins over MIDI input";
  EXPECT_EQ(attribute(24, 39), 0x74);
  midiInput.channels = 0;
}

TEST_F(PatternView, LargeViewMovesFieldsHeadersAndTheFileName) {
  printText(52, 22, "SONG.ZAV", 0x0F);
  setItem(0, 0, 0, 0x31, 1, 0, 0);
  press({f11Key});
  ASSERT_TRUE(screen.trackDisplayMaximised);
  draw();
  EXPECT_EQ(text(3, 2, 5), "Line:");
  EXPECT_EQ(text(3, 52, 8), "SONG.ZAV");
  EXPECT_EQ(text(5, 2, 3), "-1-");
  EXPECT_EQ(text(28, 0, 8), "C#3 1---");
  EXPECT_EQ(text(27, 0, 80), border(0xCB));
  EXPECT_EQ(screen.cursorY, 28);
  press({f11Key});
  EXPECT_FALSE(screen.trackDisplayMaximised);
  draw();
  EXPECT_EQ(text(22, 52, 8), "SONG.ZAV");
  EXPECT_EQ(text(3, 7, 10), "Instrument") << "the instrument box is back";
  EXPECT_EQ(text(4, 4, 1), "1");
  EXPECT_EQ(screen.cursorY, 37);
}

TEST_F(PatternView, SwitchingEditorsLeavesAndRestoresTheLargeView) {
  press({f11Key, graveKey});
  EXPECT_EQ(patternEditing.focusedEditor, instrumentEditor);
  EXPECT_FALSE(screen.trackDisplayMaximised);
  draw();
  EXPECT_EQ(screen.cursorY, hiddenCursorRow);
  press({f11Key});
  EXPECT_FALSE(screen.trackDisplayMaximised) << "F11 works in the pattern editor only";
  press({graveKey});
  EXPECT_EQ(patternEditing.focusedEditor, orderEditor);
  press({graveKey});
  EXPECT_EQ(patternEditing.focusedEditor, patternEditor);
  EXPECT_TRUE(screen.trackDisplayMaximised);
}

TEST_F(PatternView, LeavingThePatternEditorEndsARiffView) {
  selection.currentPattern = 3;
  press({ctrlR});
  EXPECT_EQ(selection.currentPattern, 200);
  press({graveKey});
  EXPECT_EQ(selection.currentPattern, 3) << "the track riff view returns to its pattern";
}

}  // namespace
