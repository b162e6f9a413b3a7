// The key table: one row per key, with the handler for each editor window, and its dispatch.
#pragma once

#include <cstdint>

#include "editors/editorFocus.h"
#include "screen/keyCodes.h"


using KeyHandler = void (*)(uint16_t param);

struct KeyBinding {
  uint8_t scan;       // 0: any
  uint8_t character;  // 0: any, unless characterExact
  uint16_t param;     // passed to the handler
  KeyHandler handlers[3];  // per EditorWindow; empty swallows the key in that window
  // The character must be what the row says, 0 included: an Alt letter (scan code, character 0,
  // as the main loop offers a letter typed with Alt) is a key of its own, while the plain letter
  // with the same scan code is a note.
  bool characterExact = false;
};

inline constexpr int keyTableRows = 92;
extern const KeyBinding keyTable[keyTableRows + 1];  // ends with a row of scan and character 0

// The index of the first row that takes the code, or -1. Codes with a character of 0x80 or more
// (releases, mouse wheel) are never looked up.
int findKeyBinding(KeyCode code);
// Calls the matching row's handler for the focused editor; true when a row matched, whether or
// not it had a handler there.
bool dispatchKey(KeyCode code);

