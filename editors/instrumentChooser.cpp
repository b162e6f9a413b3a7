// The bank chooser of CTRL-G.
#include "editors/instrumentChooser.h"

#include <algorithm>
#include <string>

#include "audio/audioOutput.h"
#include "editors/instrumentEditor.h"
#include "librarian/bank.h"
#include "replayer/replayer.h"
#include "screen/input.h"
#include "screen/instrumentTake.h"
#include "screen/task.h"
#include "screen/listRows.h"
#include "screen/playback.h"
#include "screen/prompts.h"
#include "screen/textScreen.h"

namespace {

constexpr int firstRow = 26;
constexpr int listRow = 32;
constexpr int numberColumn = 22;
constexpr int nameColumn = 29;
constexpr int operatorsColumn = 54;
constexpr uint8_t rowAttribute = 0x08;
constexpr uint8_t cursorAttribute = 0x1F;
constexpr uint8_t bar = 0xB3;

constexpr std::string_view templateRows[] = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║ arrows play each one    note keys play it    ENTER keeps it    ESC goes back ║",
    "║                    ┌──────┬────────────────────────┬───┐                     ║",
    "║                    │  No. │Name                    │ Op│                     ║",
    "║                    ├──────┼────────────────────────┼───┤                     ║",
    "║                    │      │                        │   │                     ║",
    "║                    └──────┴────────────────────────┴───┘                     ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

std::string_view templateRow(int row) {
  if (row <= 30) return templateRows[row - firstRow];
  if (row <= 47) return templateRows[5];
  return templateRows[row - 48 + 6];
}

void drawFrame(std::string_view fileName, const InstrumentFileContent& list) {
  drawLowerTemplate(firstRow, templateRow);
  const std::string kind = list.format == InstrumentFileFormat::tuneFile
                               ? std::string("TUNE ")
                               : std::string(formatName(list.format)) + " BANK ";
  std::string title = " " + kind + std::string(fileName.substr(0, 40)) + ": " +
                      std::to_string(list.instruments.size()) + " INSTRUMENTS ";
  printText((screenColumns - static_cast<int>(title.size())) / 2, firstRow, title, 0x0F);
}

// blankPrefix: what a nameless instrument's name starts with (nameForFile of the file).
void drawList(std::string_view blankPrefix, const InstrumentFileContent& list, int cursor) {
  const int count = static_cast<int>(list.instruments.size());
  const int first = firstShownRow(count, cursor);
  for (int k = 0; k < listRows; ++k) {
    const int index = first + k;
    const int y = listRow + k;
    const uint8_t attribute = index == cursor && index < count ? cursorAttribute : rowAttribute;
    fillCells(numberColumn, y, operatorsColumn + 3 - numberColumn, makeCell(' ', attribute));
    textScreen.at(nameColumn - 1, y) = makeCell(bar, attribute);
    textScreen.at(operatorsColumn - 1, y) = makeCell(bar, attribute);
    if (index >= count) continue;
    const Instrument& instrument = list.instruments[static_cast<size_t>(index)];
    const int place = list.place(static_cast<size_t>(index));
    printText(numberColumn, y, listNumber(place), attribute);
    // A nameless instrument (some formats keep no names) shows the name an import gives it.
    printField(nameColumn, y, instrumentNameCapacity,
               importedName(instrument, blankPrefix, place), attribute);
    printText(operatorsColumn, y, instrument.algorithm <= 1 ? " 2 " : " 4 ", attribute);
  }
}

// The instrument under the cursor becomes the current one, for listening.
void preview(const Instrument& instrument) {
  Instrument copy;
  if (!copyInstrument(instrument, copy)) {
    postMessage(std::string(riffMemoryMessage));
    return;
  }
  {
    AudioStateLock lock;
    replaceInstrument(tune.instrument(selection.currentInstrument), copy);
  }
  drawInstrumentEditor();
}

}  // namespace

Task<bool> chooseBankInstrument(std::string fileName, const InstrumentFileContent& list) {
  if (list.instruments.empty()) co_return false;
  Instrument kept;
  keepInstrumentCopy(tune.instrument(selection.currentInstrument), kept);
  drawFrame(fileName, list);
  // The list is drawn again at every input; the file's part of the names is made once.
  const std::string blankPrefix = nameForFile(fileName);
  int cursor = 0;
  preview(list.instruments.front());
  bool chosen = false;
  for (;;) {
    drawList(blankPrefix, list, cursor);
    const KeyCode key = co_await nextInput();
    if (key == noKey) continue;
    const uint8_t character = keyCharacter(key);
    if (character == 0x1B) break;
    if (character == 0x0D) {
      chosen = true;
      break;
    }
    if (moveListCursor(key, cursor, static_cast<int>(list.instruments.size()))) {
      preview(list.instruments[static_cast<size_t>(cursor)]);
    } else {
      // Note keys, releases included, play the instrument under the cursor.
      jamKey(character);
    }
  }
  if (!chosen) restoreInstrumentCopy(kept, tune.instrument(selection.currentInstrument));
  drawInstrumentEditor();
  std::copy_n(&screen.mainScreenCopy.at(0, firstRow), (screenRows - firstRow) * screenColumns,
              &textScreen.at(0, firstRow));
  co_return chosen;
}
