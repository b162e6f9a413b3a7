// A fixture for the pattern editor tests: a new tune on the main screen with the pattern editor
// focused, keys fed through the main loop's dispatch, and readers of the text screen.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <string_view>

#include "app/hooks.h"
#include "app/input.h"
#include "app/keyTable.h"
#include "app/mainLoop.h"
#include "app/screenTemplates.h"
#include "app/textScreen.h"
#include "audio/audioOutput.h"
#include "editors/patternCommands.h"
#include "editors/patternView.h"
#include "replayer/replayer.h"
#include "tune/tune.h"

namespace patternTest {

// Keys that the prompts read, in order.
inline std::deque<KeyCode> answers;
inline KeyCode nextAnswer() {
  if (answers.empty()) {
    ADD_FAILURE() << "a prompt read more keys than the test gave";
    return 0x011B;  // Esc ends any question
  }
  KeyCode key = answers.front();
  answers.pop_front();
  return key;
}

// Named key codes as the keyboard translation gives them.
inline constexpr KeyCode leftKey = 0x4B00, rightKey = 0x4D00, upKey = 0x4800, downKey = 0x5000;
inline constexpr KeyCode tabKey = 0x0F09, shiftTabKey = 0x0F00;
inline constexpr KeyCode insertKey = 0x5200, deleteKey = 0x5300;
inline constexpr KeyCode pageUpKey = 0x4900, pageDownKey = 0x5100, homeKey = 0x4700,
                         endKey = 0x4F00;
inline constexpr KeyCode f1Key = 0x3B00, f2Key = 0x3C00, f3Key = 0x3D00, f4Key = 0x3E00;
inline constexpr KeyCode f5Key = 0x3F00, f6Key = 0x4000, f8Key = 0x4200, f9Key = 0x4300,
                         f10Key = 0x4400, shiftF9Key = 0x5C00, shiftF10Key = 0x5D00,
                         f11Key = 0x8500;
inline constexpr KeyCode spaceKey = 0x3920, backspaceKey = 0x0E08, graveKey = 0x2960;
inline constexpr KeyCode minusKey = 0x0C2D, plusKey = 0x0D2B, equalsKey = 0x0D3D;
inline constexpr KeyCode semicolonKey = 0x273B, apostropheKey = 0x2827;
inline constexpr KeyCode ctrlR = 0x1312, ctrlA = 0x1E01, ctrlT = 0x1414, slashKey = 0x352F;

// An item's four bytes, for comparisons.
inline std::array<int, 4> fields(const PatternItem& item) {
  return {item.noteOctave, item.instrument, item.effect, item.param};
}

class PatternEditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    inputSource = InputSource{nextAnswer, nextAnswer};
    answers.clear();
    installShellTuneHooks();
    decodeScreenTemplate(mainScreenCopy.cells, mainScreenTemplate(), mainScreenRows);
    textScreen = mainScreenCopy;
    trackDisplayMaximised = false;
    maximisedBeforeLeaving = false;
    focusedEditor = patternEditor;
    shiftHeld = false;
    newTune(false);
    clipRange = ClipRange{};
    patternClipBuffer.clear();
  }
  void TearDown() override {
    stopAllSound();
    shiftHeld = false;
    trackDisplayMaximised = false;
    focusedEditor = patternEditor;
    newTune(false);
    EXPECT_TRUE(answers.empty()) << "keys left for a prompt";
  }

  // Keys as the main loop offers them: name editing, the key table, then note entry.
  static void press(std::initializer_list<KeyCode> codes) {
    for (KeyCode code : codes) dispatchMainKey(code);
  }
  // Printable characters typed with the scan byte 0 (no key table row takes them by scan).
  static void type(std::string_view characters) {
    for (char c : characters) dispatchMainKey(static_cast<uint8_t>(c));
  }
  static void draw() {
    drawPatternView();
    drawStatusFields();
    drawChannelHeaders();
  }
  static std::string text(int y, int x, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(cellCharacter(textScreen.at(x + i, y)));
    return s;
  }
  static uint8_t attribute(int y, int x) { return cellAttribute(textScreen.at(x, y)); }
  static PatternItem& item(int line, int channel) {
    return tune.blocks[currentPattern]->at(line, channel);
  }
  static void setItem(int block, int line, int channel, uint8_t noteOctave, uint8_t instrument,
                      uint8_t effect, uint8_t param) {
    tune.blocks[block]->at(line, channel) = PatternItem{noteOctave, instrument, effect, param};
  }
};

}  // namespace patternTest
