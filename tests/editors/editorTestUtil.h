// Shared set-up of the editor tests: the main screen, a new tune, keys from a script, and rows of
// the text screen as text.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/input.h"
#include "app/keyTable.h"
#include "app/mainLoop.h"
#include "app/screenTemplates.h"
#include "app/sidePanels.h"
#include "app/textScreen.h"
#include "audio/audioOutput.h"
#include "replayer/replayer.h"
#include "tune/tune.h"

namespace editortest {

inline std::deque<KeyCode> scriptedKeys;

inline KeyCode nextKey() {
  if (scriptedKeys.empty()) {
    ADD_FAILURE() << "the script ran out of keys";
    return 0x011B;  // Esc ends whatever waits
  }
  KeyCode key = scriptedKeys.front();
  scriptedKeys.pop_front();
  return key;
}

inline void keys(std::initializer_list<KeyCode> codes) {
  scriptedKeys.insert(scriptedKeys.end(), codes);
}

inline std::string row(int y, int first, int count) {
  std::string text;
  for (int x = first; x < first + count; ++x) {
    text += static_cast<char>(cellCharacter(textScreen.at(x, y)));
  }
  return text;
}

inline uint8_t attributeAt(int x, int y) { return cellAttribute(textScreen.at(x, y)); }

// Common key codes.
inline constexpr KeyCode enterKey = 0x1C0D, escKey = 0x011B, backspaceKey = 0x0E08;
inline constexpr KeyCode upKey = 0x4800, downKey = 0x5000, leftKey = 0x4B00, rightKey = 0x4D00;
inline constexpr KeyCode homeKey = 0x4700, endKey = 0x4F00, deleteKey = 0x5300;
inline constexpr KeyCode insertKey = 0x5200, tabKey = 0x0F09, shiftTabKey = 0x0F00;
inline constexpr KeyCode pageUpKey = 0x4900, pageDownKey = 0x5100;
inline constexpr KeyCode ctrlIKey = 0x1709;

// A character key as the keyboard gives it (scan code of no interest here).
inline KeyCode charKey(char c) { return static_cast<KeyCode>(0x1000 | static_cast<uint8_t>(c)); }
inline KeyCode digitKey(int d) { return static_cast<KeyCode>((d == 0 ? 0x0B : 0x01 + d) << 8 | ('0' + d)); }

// While it lives, no file of this process may grow past `bytes`: a write beyond fails, as on a
// full disk. (Tests run as root, for whom read-only directories are no obstacle.)
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*previousHandler_)(int) = nullptr;
};

inline std::string statusMessage() { return row(statusFieldRow, statusFieldColumn, statusFieldWidth); }
inline std::string promptText() { return row(promptRow, 1, 78); }

// Every prompt row shown while a key was awaited, for the messages that are gone by the end.
inline std::vector<std::string> promptsSeen;
inline KeyCode waitRecordingPrompts() {
  promptsSeen.push_back(promptText());
  return nextKey();
}
inline bool sawPrompt(std::string_view text) {
  for (const std::string& shown : promptsSeen) {
    if (shown.find(text) != std::string::npos) return true;
  }
  return false;
}

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    inputSource = InputSource{nextKey, waitRecordingPrompts};
    scriptedKeys.clear();
    promptsSeen.clear();
    installShellTuneHooks();
    decodeScreenTemplate(mainScreenCopy.cells, mainScreenTemplate(), mainScreenRows);
    textScreen = mainScreenCopy;
    buildSidePanels();
    trackDisplayMaximised = false;
    sidePanelHold = 0;
    startUpReplayer(nullptr);
    newTune(false);
    focusedEditor = instrumentEditor;
    shiftHeld = false;
  }
  void TearDown() override {
    EXPECT_TRUE(scriptedKeys.empty()) << "keys left unread";
    focusedEditor = patternEditor;
    newTune(false);
    // Later tests that read no keys of their own meet the program's start state.
    inputSource = InputSource{[] { return closeRequestKey; }, [] { return closeRequestKey; }};
  }
};

}  // namespace editortest
