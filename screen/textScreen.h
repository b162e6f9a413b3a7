// The 80 x 50 text screen everything draws into, the text cursor, and the shared printing helpers,
// status message, prompt box and interface countdowns.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Low byte: code page 437 character. High byte: attribute, bits 0-3 foreground, bits 4-6
// background, bit 7 blink (the foreground is hidden in the blink's off phase).
using ScreenCell = uint16_t;

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 50;
inline constexpr int screenCells = screenColumns * screenRows;

struct TextScreen {
  ScreenCell cells[screenCells] = {};  // row-major: column x of row y at y * 80 + x
  ScreenCell& at(int x, int y) { return cells[y * screenColumns + x]; }
  ScreenCell at(int x, int y) const { return cells[y * screenColumns + x]; }
};

inline constexpr ScreenCell makeCell(uint8_t character, uint8_t attribute) {
  return static_cast<ScreenCell>(attribute << 8 | character);
}
inline constexpr uint8_t cellCharacter(ScreenCell cell) { return static_cast<uint8_t>(cell); }
inline constexpr uint8_t cellAttribute(ScreenCell cell) { return static_cast<uint8_t>(cell >> 8); }

// The screen everything draws into and the display presents.
extern TextScreen textScreen;

// 127 is the row used to hide the text cursor on purpose.
inline constexpr uint8_t hiddenCursorRow = 127;

// What goes with the text screen: its pristine main screen, the text cursor, and whether the large
// track view covers the upper screen.
struct ScreenState {
  TextScreen mainScreenCopy;  // the decoded main screen, for restoring covered regions
  // The text cursor. Any column of 80 or more or row of 50 or more hides it.
  uint8_t cursorX = 0;
  uint8_t cursorY = hiddenCursorRow;
  bool cursorUnderline = false;  // false: the full 8 x 8 block, true: the glyph's lower rows
  // While the large track view covers the upper screen nothing is drawn into the side panel. Set
  // through setTrackDisplayMaximised (editors/patternView.h), which tells the core too.
  bool trackDisplayMaximised = false;
};
extern ScreenState screen;

// The PC text-mode palette, as 0xRRGGBB.
inline constexpr uint32_t textPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Printing helpers. Nothing is range-checked: callers stay on the screen.
void printText(int x, int y, std::string_view text, uint8_t attribute);
void printNumber2(int x, int y, int value, uint8_t attribute);  // two digits, leading zero
void printNumber3(int x, int y, int value, uint8_t attribute);  // 1000 and more print as 999
void printNumber4(int x, int y, int value, uint8_t attribute);  // 0-9999, as two pairs
void printField(int x, int y, int width, std::string_view text, uint8_t attribute);
void fillCells(int x, int y, int count, ScreenCell cell);
// An 8-cell bar in half-cell steps of value / max, in dark grey unless told otherwise.
void drawLevelBar(int x, int y, int value, int max, uint8_t attribute = 0x08);

// The status message field is row 1, columns 47-66.
inline constexpr int statusFieldColumn = 47;
inline constexpr int statusFieldWidth = 20;
inline constexpr int statusFieldRow = 1;
void showStatusMessage(std::string_view text);

// The prompt box occupies rows 36-38, centred, with a shadow on its right.
inline constexpr int promptRow = 37;
void drawPromptBox(int width);
// Draws the question or error text in the prompt box (no key is read here).
void drawPrompt(std::string_view text);
// The answer a key gives to a prompt: yes or no for a question (y, Y / n, N, Esc), an
// acknowledgement for an error; nothing when the key is to be ignored.
std::optional<bool> promptAnswer(bool askYesNo, uint16_t key);

// The interface countdowns (statusMessageTimer, sidePanelHold) are counted by the player clock in
// the core (interfaceTimers, replayer/shellMarks.h): the audio thread counts them down and only
// marks what ran out; the main thread sets them under the audio state lock and draws what the
// marks ask for (drawReplayerMarks).
// Blanks the status message field.
void clearStatusField();

