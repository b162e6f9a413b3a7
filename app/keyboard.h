// PC BIOS key codes from the platform's scancodes and modifier state, independent of the
// keyboard layout.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>

// Scan code in the high byte, character in the low byte.
using KeyCode = uint16_t;

inline constexpr KeyCode noKey = 0;
inline constexpr KeyCode closeRequestKey = 0x001B;  // the window's close button, read as Esc
inline constexpr KeyCode wheelUpKey = 0xF000;
inline constexpr KeyCode wheelDownKey = 0xF100;

inline constexpr uint8_t keyScan(KeyCode code) { return static_cast<uint8_t>(code >> 8); }
inline constexpr uint8_t keyCharacter(KeyCode code) { return static_cast<uint8_t>(code); }

// A release keeps only the character, with bit 7 set.
inline constexpr KeyCode releaseCode(KeyCode code) {
  return static_cast<KeyCode>(0x80 | (code & 0x7F));
}
inline constexpr bool isRelease(KeyCode code) { return code != 0 && (code & 0xFF80) == 0x80; }

// The key code for a key press; modifiers are SDL_Keymod bits (either side counts).
KeyCode translateKey(SDL_Scancode scancode, uint16_t modifiers);
