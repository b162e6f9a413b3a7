// Keys from a script for the editors' own key loops, with a look at the screen as each key is
// read.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "app/input.h"
#include "app/textScreen.h"

namespace scripted {

inline std::deque<KeyCode> keys;
// Called before each key is handed out, with the number of keys read so far.
inline std::function<void(int)> onRead;
inline int keysRead = 0;

inline KeyCode next() {
  if (onRead) onRead(keysRead);
  ++keysRead;
  if (keys.empty()) {
    ADD_FAILURE() << "the script ran out of keys";
    return 0x011B;  // Esc, which leaves every loop
  }
  KeyCode key = keys.front();
  keys.pop_front();
  return key;
}

inline void start(std::initializer_list<KeyCode> script) {
  keys = script;
  keysRead = 0;
  onRead = nullptr;
  inputSource = InputSource{next, next};
}

inline std::string row(int y, int first, int count) {
  std::string text;
  for (int x = first; x < first + count; ++x) {
    text += static_cast<char>(cellCharacter(textScreen.at(x, y)));
  }
  return text;
}

}  // namespace scripted
