// The key table: which row takes a key (the row order's consequences) and what dispatch does.
#include <gtest/gtest.h>

#include <string>

#include "app/keyTable.h"
#include "editors/patternView.h"
#include "app/mainLoop.h"
#include "screen/playback.h"
#include "screen/sidePanels.h"
#include "screen/textScreen.h"
#include "audio/audioOutput.h"
#include "replayer/replayer.h"
#include "tests/keyScript.h"

namespace {

TEST(KeyTable, HasItsRowsAndEnds) {
  EXPECT_EQ(keyTable[keyTableRows].scan, 0);
  EXPECT_EQ(keyTable[keyTableRows].character, 0);
  for (int row = 0; row < keyTableRows; ++row) {
    EXPECT_TRUE(keyTable[row].scan != 0 || keyTable[row].character != 0) << "row " << row + 1;
  }
}

TEST(KeyTable, RowThatTakesEachKey) {
  struct Case {
    KeyCode code;
    int row;  // numbered from 1; 0 = no row
    const char* why;
  };
  const Case cases[] = {
      {0x011B, 1, "Esc"},
      {0x001B, 1, "the window's close request"},
      {0x4F31, 2, "keypad 1 before End"},
      {0x4B34, 5, "keypad 4 before Left"},
      {0x4838, 9, "keypad 8 before Up"},
      {0x4939, 10, "keypad 9 before PgUp"},
      {0x7800, 11, "Alt-1"},
      {0x8000, 19, "Alt-9"},
      {0x8100, 0, "Alt-0"},
      {0x4B00, 20, "Left"},
      {0x4800, 22, "Up"},
      {0x0F09, 24, "Tab before Ctrl-I"},
      {0x1709, 75, "Ctrl-I"},
      {0x0F00, 25, "Shift-Tab"},
      {0x5230, 26, "keypad 0 reaches Insert"},
      {0x532E, 27, "keypad . reaches Delete"},
      {0x4F00, 29, "End"},
      {0x0C2D, 30, "-"},
      {0x4A2D, 30, "keypad -"},
      {0x4E2B, 32, "keypad +"},
      {0x333C, 37, "<"},
      {0x343E, 38, ">"},
      {0x3920, 43, "Space"},
      {0x2960, 45, "`"},
      {0x1F13, 48, "Ctrl-S"},
      {0x3F00, 57, "F5"},
      {0x1C0D, 58, "Return before Ctrl-M"},
      {0x320D, 76, "Ctrl-M"},
      {0x1C0A, 60, "Ctrl-Return"},
      {0x240A, 60, "Ctrl-J acts as Ctrl-Enter"},
      {0x000A, 60, "GUI-Return"},
      {0x5C00, 65, "Shift-F9"},
      {0x6600, 0, "Ctrl-F9"},
      {0x8500, 67, "F11"},
      {0x8600, 68, "F12"},
      {0x2B5C, 77, "\\"},
      {0x372A, 78, "keypad *"},
      {0x0938, 0, "8"},
      {0x353F, 79, "?"},
      {0x2D18, 80, "Ctrl-X"},
      {0x250B, 92, "Ctrl-K"},
      {0x0221, 0, "! goes on to the main loop"},
      {0x0524, 0, "$ goes on to the main loop"},
      {0x1E61, 0, "letters"},
      {0x0E08, 0, "Backspace"},
      {0x00E1, 0, "releases are never looked up"},
      {0x0080, 0, "the release of F5"},
      {0xF000, 0, "wheel up"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findKeyBinding(c.code) + 1, c.row) << c.why;
  }
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    textScreen = TextScreen{};
    buildSidePanels();
    screen.trackDisplayMaximised = false;
    replayer.masterVolume = 64;
    patternEditing.focusedEditor = patternEditor;
    connectFrontEnd();
  }
  void TearDown() override { patternEditing.focusedEditor = patternEditor; }
};

TEST_F(Dispatch, MasterVolumeKeysStepByTwoWithinTheirRange) {
  EXPECT_TRUE(dispatchKey(0x343E));
  EXPECT_EQ(replayer.masterVolume, 64) << "> at 64";
  EXPECT_EQ(interfaceTimers.sidePanelHold, 100) << "the panel shows all the same";
  EXPECT_TRUE(dispatchKey(0x333C));
  EXPECT_EQ(replayer.masterVolume, 62);
  replayer.masterVolume = 0;
  patternEditing.focusedEditor = orderEditor;
  EXPECT_TRUE(dispatchKey(0x333C));
  EXPECT_EQ(replayer.masterVolume, 0) << "< at 0";
}

TEST_F(Dispatch, EmptyHandlersSwallowTheKey) {
  patternEditing.focusedEditor = orderEditor;
  EXPECT_TRUE(dispatchKey(0x0F09)) << "Tab in the order editor";
  EXPECT_TRUE(dispatchKey(0x0F00)) << "Shift-Tab in the order editor";
  patternEditing.focusedEditor = instrumentEditor;
  EXPECT_TRUE(dispatchKey(0x5200)) << "Insert in the instrument editor";
  EXPECT_FALSE(dispatchKey(0x0221)) << "'!' matches nothing";
}

TEST_F(Dispatch, TimerModeShowsItsState) {
  auto message = [] { return keyscript::screenRow(1, 47, 20); };
  dispatchKey(0x372A);
  std::string first = message();
  dispatchKey(0x092A);
  std::string second = message();
  EXPECT_NE(first, second);
  for (const std::string& shown : {first, second}) {
    EXPECT_TRUE(shown == " Normal timer mode  " || shown == "  Slow timer mode   ") << shown;
  }
}

}  // namespace
