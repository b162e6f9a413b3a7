// The text screen, the printing helpers, the status message, the prompt box and the countdowns.
#include "screen/textScreen.h"

#include <algorithm>

#include "screen/sidePanels.h"
#include "audio/audioOutput.h"
#include "replayer/replayer.h"

TextScreen textScreen;
ScreenState screen;

namespace {

void putDigit(int x, int y, int digit, uint8_t attribute) {
  textScreen.at(x, y) = makeCell(static_cast<uint8_t>('0' + digit), attribute);
}

}  // namespace

void printText(int x, int y, std::string_view text, uint8_t attribute) {
  for (char c : text) {
    textScreen.at(x++, y) = makeCell(static_cast<uint8_t>(c), attribute);
  }
}

void printNumber2(int x, int y, int value, uint8_t attribute) {
  putDigit(x, y, value / 10 % 10, attribute);
  putDigit(x + 1, y, value % 10, attribute);
}

void printNumber3(int x, int y, int value, uint8_t attribute) {
  value = std::clamp(value, 0, 999);
  putDigit(x, y, value / 100, attribute);
  printNumber2(x + 1, y, value % 100, attribute);
}

void printNumber4(int x, int y, int value, uint8_t attribute) {
  printNumber2(x, y, value / 100, attribute);
  printNumber2(x + 2, y, value % 100, attribute);
}

void printField(int x, int y, int width, std::string_view text, uint8_t attribute) {
  for (int i = 0; i < width; ++i) {
    char c = i < static_cast<int>(text.size()) ? text[i] : ' ';
    textScreen.at(x + i, y) = makeCell(static_cast<uint8_t>(c), attribute);
  }
}

void fillCells(int x, int y, int count, ScreenCell cell) {
  std::fill_n(&textScreen.at(x, y), count, cell);
}

void drawLevelBar(int x, int y, int value, int max, uint8_t attribute) {
  int steps = max == 0 ? 0 : value * 16 / max;
  int full = std::clamp(steps / 2, 0, 8);
  int cell = 0;
  for (; cell < full; ++cell) textScreen.at(x + cell, y) = makeCell(0xDB, attribute);
  if (steps % 2 != 0 && cell < 8) textScreen.at(x + cell++, y) = makeCell(0xDD, attribute);
  for (; cell < 8; ++cell) textScreen.at(x + cell, y) = makeCell(' ', attribute);
}

void showStatusMessage(std::string_view text) {
  text = text.substr(0, statusFieldWidth);
  {
    AudioStateLock lock;
    interfaceTimers.statusMessageTimer = 100;
  }
  fillCells(statusFieldColumn, statusFieldRow, statusFieldWidth, makeCell(' ', 0x71));
  int start = statusFieldColumn + (statusFieldWidth - static_cast<int>(text.size())) / 2;
  printText(start, statusFieldRow, text, 0xF1);
}

void drawPromptBox(int width) {
  int left = (screenColumns - width) / 2;
  fillCells(left, 36, width, makeCell(0xDF, 0x7F));
  fillCells(left, 37, width, makeCell(' ', 0x70));
  fillCells(left, 38, width, makeCell(0xDC, 0x78));
  for (int row = 36; row <= 38; ++row) {
    textScreen.at(left - 1, row) = makeCell(0xDE, 0x0F);
    textScreen.at(left + width, row) = makeCell(0xDD, 0x08);
  }
  screen.cursorX = 0;
  screen.cursorY = hiddenCursorRow;
}

void drawPrompt(std::string_view text) {
  drawPromptBox(78);
  textScreen.at(2, promptRow) = makeCell('!', 0x70);
  textScreen.at(77, promptRow) = makeCell('!', 0x70);
  // The text takes over each cell's character and keeps its attribute.
  text = text.substr(0, screenColumns);
  int start = (screenColumns - static_cast<int>(text.size())) / 2;
  for (char c : text) {
    ScreenCell& cell = textScreen.at(start++, promptRow);
    cell = makeCell(static_cast<uint8_t>(c), cellAttribute(cell));
  }
}

std::optional<bool> promptAnswer(bool askYesNo, uint16_t key) {
  if (!askYesNo) return true;
  uint8_t character = static_cast<uint8_t>(key);
  if (character == 'y' || character == 'Y') return true;
  if (character == 'n' || character == 'N' || character == 0x1B) return false;
  return std::nullopt;
}

void clearStatusField() {
  fillCells(statusFieldColumn, statusFieldRow, statusFieldWidth, makeCell(' ', 0x74));
}
