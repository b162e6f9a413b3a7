// The librarian screen, its two panes and its commands on the bank image.
#include "librarian/librarianScreen.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>

#include "audio/audioOutput.h"
#include "base/atomicFile.h"
#include "editors/instrumentEditor.h"
#include "editors/instrumentItems.h"
#include "editors/patternView.h"
#include "librarian/bank.h"
#include "replayer/replayer.h"
#include "requester/fileRequester.h"
#include "screen/input.h"
#include "screen/instrumentTake.h"
#include "screen/listRows.h"
#include "screen/playback.h"
#include "screen/prompts.h"
#include "screen/task.h"
#include "screen/textScreen.h"
#include "tune/edits.h"
#include "tune/fileMessages.h"
#include "tune/foreignInstruments.h"

LibrarianState librarian;

namespace {

constexpr int firstRow = 26;
constexpr int listRow = 32;
constexpr uint8_t rowAttribute = 0x08;
constexpr uint8_t activeAttribute = 0x1F;
constexpr uint8_t inactiveAttribute = 0x0F;
constexpr uint8_t bar = 0xB3;

// Rows 26-49; "title" rows print their text in white, the others in light grey; box lines are
// dark grey.
constexpr const char* templateRows[] = {
    "╔══════════════════════════════ INSTRUMENT LIBRARY ════════════════════════════╗",
    "║ ENTER keeps the instrument heard    l stores the tune's own    ESC leaves    ║",
    "║┌────────────── Categories ────────────┐ ┌──────────── Instruments ──────────┐║",
    "║│  No. │Name   (Alter/New/DEL)  │ Size │ │  No. │Name  (Alter/Load/DEL)  │ Op│║",
    "║├──────┼────────────────────────┼──────┤ ├──────┼────────────────────────┼───┤║",
    "║│      │                        │      │ │      │                        │   │║",
    "║└──────┴────────────────────────┴──────┘ └──────┴────────────────────────┴───┘║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

std::string_view templateRow(int row) {
  if (row == firstRow) return templateRows[0];
  if (row <= 30) return templateRows[row - firstRow];
  if (row <= 47) return templateRows[5];
  return templateRows[row - 48 + 6];
}

// A shelf as the screen names it: its file's name.
std::string shelfName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Where the shelf open stands among the shelves; -1 when it is not listed.
int shelfIndex() {
  const std::vector<std::string>& shelves = librarian.shelves;
  const auto found = std::find(shelves.begin(), shelves.end(), librarian.shelfPath);
  return found == shelves.end() ? -1 : static_cast<int>(found - shelves.begin());
}

// The shelves as the folder holds them now, and the one open, which a new shelf not yet written
// is not among.
void refreshShelves() {
  librarian.shelves = libraryShelves(librarian.bankPath);
  if (shelfIndex() < 0) librarian.shelves.push_back(librarian.shelfPath);
}

// The frame's bottom line names the shelf open and where it stands: " Shelf 2 of 3: ZAV2.BNK ".
void drawShelfLabel() {
  constexpr size_t nameRoom = 40;
  std::string name = shelfName(librarian.shelfPath).substr(0, nameRoom);
  for (char& c : name) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  const std::string label = " Shelf " + std::to_string(shelfIndex() + 1) + " of " +
                            std::to_string(librarian.shelves.size()) + ": " + name + " ";
  printText(screenColumns - 3 - static_cast<int>(label.size()), screenRows - 1, label, 0x07);
}

void drawTemplate() {
  drawLowerTemplate(firstRow, templateRow);
  drawShelfLabel();
}

int categoryCount() { return validateBank(bank).categoryCount; }

size_t highlightedCategory() { return findCategory(bank, librarian.categoryCursor); }

// The record after the one at pos: both kinds start with their size (u16). The image is valid, so
// the size stays inside it.
size_t nextRecord(size_t pos) {
  if (pos == 0 || pos + 2 > bank.image.size()) return 0;
  return pos + (bank.image[pos] | bank.image[pos + 1] << 8);
}

void drawCategoryRow(int k, int index, int count, size_t category) {
  const int y = listRow + k;
  const bool highlighted = index == librarian.categoryCursor && index < count;
  const uint8_t attribute =
      highlighted ? (librarian.activePane == 0 ? activeAttribute : inactiveAttribute) : rowAttribute;
  fillCells(2, y, 38, makeCell(' ', attribute));
  textScreen.at(8, y) = makeCell(bar, attribute);
  textScreen.at(33, y) = makeCell(bar, attribute);
  if (index >= count || category == 0) return;
  const int entries = categoryEntryCount(bank, category);
  printText(2, y, listNumber(index + 1), attribute);
  printField(9, y, 24, categoryName(bank, category), attribute);
  printText(34, y, entries > 0 ? listNumber(entries) : "  ---", attribute);
}

void drawEntryRow(int k, int index, int count, size_t entry) {
  const int y = listRow + k;
  const bool highlighted = index == librarian.entryCursor && index < count;
  const uint8_t attribute =
      highlighted && librarian.activePane == 1 ? activeAttribute : rowAttribute;
  fillCells(43, y, 35, makeCell(' ', attribute));
  textScreen.at(49, y) = makeCell(bar, attribute);
  textScreen.at(74, y) = makeCell(bar, attribute);
  if (index >= count || entry == 0) return;
  const std::string_view name = entryName(bank, entry);
  printText(43, y, listNumber(index + 1), attribute);
  printField(50, y, 24, name, attribute);
  // The algorithm is in bits 0-2 of the byte after the stored name.
  const std::string_view stored = entryInstrumentBytes(bank, entry);
  const size_t byteA = 1 + name.size();
  const int algorithm = byteA < stored.size() ? static_cast<uint8_t>(stored[byteA]) & 7 : 0;
  // A drum shows its kind in the place of its operator count.
  const DrumKind drum = entryDrum(bank, entry);
  const std::string_view operators = algorithm <= 1 ? " 2 " : " 4 ";
  printField(75, y, 3, drum != drumNone ? drumCode(drum) : operators, attribute);
}

}  // namespace

void drawLibrarianLists() {
  // One walk to the first row shown, then record by record: a bank of ten thousand categories
  // still redraws at once.
  const int categories = categoryCount();
  const int firstCategory = firstShownRow(categories, librarian.categoryCursor);
  size_t category = findCategory(bank, firstCategory);
  for (int k = 0; k < listRows; ++k) {
    drawCategoryRow(k, firstCategory + k, categories, category);
    if (firstCategory + k + 1 < categories) category = nextRecord(category);
  }
  const size_t highlighted = highlightedCategory();
  const int entries = categoryEntryCount(bank, highlighted);
  const int firstEntry = firstShownRow(entries, librarian.entryCursor);
  size_t entry = findEntry(bank, highlighted, firstEntry);
  for (int k = 0; k < listRows; ++k) {
    drawEntryRow(k, firstEntry + k, entries, entry);
    if (firstEntry + k + 1 < entries) entry = nextRecord(entry);
  }
}

namespace {

// The bank functions keep the cursors of the records they add, move or remove in the bank.
void takeCursorsFromBank() {
  librarian.categoryCursor = bank.categoryCursor;
  librarian.entryCursor = bank.instrumentCursor;
}

void giveCursorsToBank() {
  bank.categoryCursor = librarian.categoryCursor;
  bank.instrumentCursor = librarian.entryCursor;
}

// Shows an error or a message and waits for a key; the screen is drawn again afterwards.
Task<> tellUser(std::string text) {
  co_await tell(std::move(text));
  drawTemplate();
}

Task<bool> askUser(std::string question) {
  const bool yes = co_await ask(std::move(question));
  drawTemplate();
  co_return yes;
}

bool isEnter(KeyCode key) { return keyCharacter(key) == 0x0D; }

Task<> reportEdit(BankEdit edit) {
  if (edit.ok) {
    librarian.bankChanged = true;
  } else if (!edit.message.empty()) {
    co_await tellUser(std::string(edit.message));
  }
}

// "120 instruments imported, 8 empty slots skipped".
std::string importedMessage(const InstrumentFileContent& content) {
  const size_t count = content.instruments.size();
  std::string told =
      std::to_string(count) + (count == 1 ? " instrument imported" : " instruments imported");
  if (content.emptySlots > 0)
    told += ", " + std::to_string(content.emptySlots) +
            (content.emptySlots == 1 ? " empty slot skipped" : " empty slots skipped");
  return told;
}

BankEdit importNamed(Bank& target, const std::string& category,
                     const InstrumentFileContent& content, const std::string& fileName) {
  return importInstrumentsNamed(target, category, content.instruments, fileName, content.places);
}

// The message for a bank read from its file that cannot be used; empty when it can.
std::string unusableBankMessage(const ReadResult& read, const Bank& source) {
  if (read.status != ReadStatus::ok && read.status != ReadStatus::tooLarge)
    return messageWithReason(bankReadErrorMessage, readFailureReason(read), promptTextCapacity);
  if (!validateBank(source).valid) return std::string(bankCorruptedMessage);
  return {};
}

// Another shelf's bank, read and checked; false, after saying why, when it cannot be used. A
// shelf not written yet is an empty bank.
Task<bool> readShelf(const std::string& path, Bank& target) {
  const ReadResult read = readBank(target, path);
  if (read.status == ReadStatus::missing) {
    makeEmptyBank(target);
    co_return true;
  }
  const std::string refused = unusableBankMessage(read, target);
  if (refused.empty()) co_return true;
  co_await tellUser(refused);
  co_return false;
}

// The shelf open is left (for another, or for the main screen): its changes are written when the
// user wants them kept. False when a write failed and the user gave up trying again: the changes
// then stay as they are.
Task<bool> settleShelfChanges() {
  if (!librarian.bankChanged) co_return true;
  const bool keep = co_await ask(keepChangesQuestion);
  if (!keep) co_return true;
  for (;;) {
    const std::string_view retry = writeBankOnce(bank, librarian.shelfPath);
    if (retry.empty()) {
      librarian.bankChanged = false;
      co_return true;
    }
    const bool again = co_await ask(std::string(retry));
    if (!again) co_return false;
  }
}

// The cursors kept from the last visit, within the bank as it is now.
void keepCursorsInBank() {
  const int categories = categoryCount();
  librarian.categoryCursor = std::clamp(librarian.categoryCursor, 0, std::max(categories - 1, 0));
  const int entries = categoryEntryCount(bank, highlightedCategory());
  librarian.entryCursor = std::clamp(librarian.entryCursor, 0, std::max(entries - 1, 0));
}

// Until the open shelf's changes are written or let go, a tracker that ends without the exit
// question keeps them; changes an earlier session kept that way are offered first.
Task<> watchShelf() {
  if (librarian.hooks.watchLibrary) librarian.hooks.watchLibrary(bank, librarian.shelfPath);
  bool recovered = false;
  if (librarian.hooks.offerLeftChanges) recovered = co_await librarian.hooks.offerLeftChanges();
  if (recovered) librarian.bankChanged = true;
  keepCursorsInBank();
}

// The shelf at path, whose bank is opened (as read from its file), takes the open one's place:
// the open shelf's changes are settled first, and the recovery copy follows. False when the open
// shelf stays because its changes could not be written.
Task<bool> changeShelf(std::string path, Bank opened) {
  if (librarian.activePane == 1) {
    restoreCurrentInstrument();
    drawInstrumentEditor();
  }
  librarian.activePane = 0;
  const bool settled = co_await settleShelfChanges();
  drawTemplate();
  if (!settled) co_return false;
  if (librarian.hooks.stopWatching) librarian.hooks.stopWatching();
  bank = std::move(opened);
  librarian.shelfPath = std::move(path);
  librarian.bankChanged = false;
  librarian.categoryCursor = 0;
  librarian.entryCursor = 0;
  co_await watchShelf();
  refreshShelves();
  drawTemplate();
  co_return true;
}

// "{" and "}": the shelf before or after the open one; after the last, a new one when wanted.
Task<> turnShelf(int step) {
  refreshShelves();
  const int next = shelfIndex() + step;
  if (next < 0) co_return;
  if (next < static_cast<int>(librarian.shelves.size())) {
    const std::string path = librarian.shelves[static_cast<size_t>(next)];
    Bank opened;
    const bool readable = co_await readShelf(path, opened);
    if (readable) co_await changeShelf(path, std::move(opened));
    co_return;
  }
  const std::string path = newShelfPath(librarian.bankPath, librarian.shelves);
  if (path.empty()) co_return;
  const bool create = co_await askUser(newShelfQuestion(shelfName(path)));
  if (!create) co_return;
  Bank fresh;
  makeEmptyBank(fresh);
  // Like a new first shelf, the new one is a change: leaving it asks whether to write it.
  const bool turned = co_await changeShelf(path, std::move(fresh));
  if (turned) librarian.bankChanged = true;
}

// An import too big for the shelf open goes, when the user wants, to the first shelf after it
// that takes all of it, or to a new shelf, into the category of the same name; the librarian
// turns to that shelf. Nothing changes unless the user says yes.
Task<> importOntoAnotherShelf(const InstrumentFileContent& content, const std::string& category,
                              const std::string& fileName) {
  refreshShelves();
  std::string path;
  Bank target;
  for (int i = shelfIndex() + 1; path.empty() && i < static_cast<int>(librarian.shelves.size());
       ++i) {
    const std::string& shelf = librarian.shelves[static_cast<size_t>(i)];
    Bank candidate;
    if (!readBank(candidate, shelf).ok() || !validateBank(candidate).valid) continue;
    Bank trial = candidate;
    if (!importNamed(trial, category, content, fileName).ok) continue;
    path = shelf;
    target = std::move(candidate);
  }
  if (path.empty()) {
    // A new shelf, if the file fits an empty one at all.
    makeEmptyBank(target);
    Bank trial = target;
    const BankEdit fits = importNamed(trial, category, content, fileName);
    path = newShelfPath(librarian.bankPath, librarian.shelves);
    if (!fits.ok || path.empty()) {
      const std::string_view refused = fits.ok ? bankFullMessage : fits.message;
      co_await tellUser(std::string(refused));
      co_return;
    }
  }
  const bool yes = co_await askUser(fullShelfQuestion(shelfName(path)));
  if (!yes) co_return;
  const bool turned = co_await changeShelf(path, std::move(target));
  if (!turned) co_return;
  giveCursorsToBank();
  const BankEdit edit = importNamed(bank, category, content, fileName);
  takeCursorsFromBank();
  if (!edit.ok) {
    co_await tellUser(std::string(edit.message));
    co_return;
  }
  librarian.bankChanged = true;
  co_await tellUser(importedMessage(content));
}

// "i": every instrument of an instrument file or bank goes into the highlighted category (one
// named after the file when there is none), all of them or none.
Task<> importInstrumentFile() {
  std::string path;
  if (librarian.hooks.chooseInstrumentPath) path = co_await librarian.hooks.chooseInstrumentPath();
  drawTemplate();
  if (path.empty()) co_return;
  InstrumentFileContent content;
  const FileResult read = loadAnyInstrumentFile(path, Instrument{}, content);
  if (!read.ok) {
    co_await tellUser(fileResultText(read, promptTextCapacity));
    co_return;
  }
  const std::string fileName = nameForFile(path);
  const size_t highlighted = highlightedCategory();
  const std::string category =
      highlighted != 0 ? std::string(categoryName(bank, highlighted)) : fileName;
  giveCursorsToBank();
  const BankEdit edit = highlighted != 0
                            ? importInstruments(bank, librarian.categoryCursor, content.instruments,
                                                fileName, content.places)
                            : importNamed(bank, fileName, content, fileName);
  takeCursorsFromBank();
  if (!edit.ok && edit.message == bankFullMessage) {
    co_await importOntoAnotherShelf(content, category, fileName);
    co_return;
  }
  if (!edit.ok) {
    co_await tellUser(std::string(edit.message));
    co_return;
  }
  librarian.bankChanged = true;
  co_await tellUser(importedMessage(content));
}

// The name the requester proposes for a category's export: the category's, as a file name.
std::string exportFileName(std::string_view category) {
  std::string name(category);
  std::replace(name.begin(), name.end(), '/', '_');
  return name + ".wopl";
}

// "e": the highlighted category as a WOPL bank for other programs, in a file the user names.
Task<> exportCategory() {
  const size_t category = highlightedCategory();
  if (category == 0) co_return;
  std::vector<Instrument> instruments;
  if (!loadCategoryInstruments(bank, category, instruments)) {
    co_await tellUser(std::string(bankCorruptedMessage));
    co_return;
  }
  if (instruments.empty()) {
    co_await tellUser(emptyCategoryExportMessage);
    co_return;
  }
  const std::string groupName(categoryName(bank, category));
  proposeFieldName(instrumentFileKind, exportFileName(groupName));
  std::string path;
  if (librarian.hooks.chooseExportPath) path = co_await librarian.hooks.chooseExportPath();
  drawTemplate();
  drawInstrumentEditor();
  if (path.empty()) co_return;
  // A name without an extension is a WOPL file's.
  if (pathFileName(path).find('.') == std::string_view::npos) path += ".wopl";
  std::error_code error;
  if (std::filesystem::equivalent(path, librarian.shelfPath, error)) {
    co_await tellUser(messageWithReason(fileWriteErrorMessage, "the library's own file"));
    co_return;
  }
  const bool overwrite = co_await confirmOverwrite(path);
  drawTemplate();
  if (!overwrite) co_return;
  WoplGroup group{groupName, {}};
  for (const Instrument& instrument : instruments) group.instruments.push_back(&instrument);
  const std::vector<uint8_t> image = writeWoplImage({group});
  std::string reason;
  if (!writeFileAtomically(path, image.data(), image.size(), &reason)) {
    co_await tellUser(messageWithReason(fileWriteErrorMessage, reason, promptTextCapacity));
    co_return;
  }
  const std::string told =
      std::to_string(instruments.size()) +
      (instruments.size() == 1 ? " instrument exported to " : " instruments exported to ") +
      std::string(pathFileName(path));
  co_await tellUser(told.substr(0, promptTextCapacity));
}

Task<> categoriesPaneKey(KeyCode key) {
  const uint8_t character = keyCharacter(key);
  const int count = categoryCount();
  if (key == 0x4D00 || isEnter(key)) {
    librarian.activePane = 1;
    librarian.entryCursor = 0;
    previewEntry(0);
  } else if (moveListCursor(key, librarian.categoryCursor, count)) {
  } else if (key == 0x5200 || character == 'n') {
    std::string name;
    const size_t length = co_await editName(name);
    drawTemplate();
    if (length == 0) co_return;
    giveCursorsToBank();
    const BankEdit edit = addCategory(bank, name);
    takeCursorsFromBank();
    co_await reportEdit(edit);
  } else if (key == 0x5300 && highlightedCategory() != 0) {
    const size_t category = highlightedCategory();
    if (categoryEntryCount(bank, category) > 0) {
      const bool yes = co_await askUser(deleteCategoryQuestion);
      if (!yes) co_return;
    }
    giveCursorsToBank();
    deleteCategory(bank, category);
    takeCursorsFromBank();
    librarian.bankChanged = true;
  } else if (character == 'i') {
    co_await importInstrumentFile();
  } else if (character == 'e') {
    co_await exportCategory();
  } else if (character == 'a' && highlightedCategory() != 0) {
    std::string name{categoryName(bank, highlightedCategory())};
    const size_t length = co_await editName(name);
    drawTemplate();
    if (length == 0) co_return;
    giveCursorsToBank();
    const BankEdit edit = renameCategory(bank, highlightedCategory(), name);
    takeCursorsFromBank();
    co_await reportEdit(edit);
  }
}

bool blankName(const Instrument& instrument) {
  const std::string_view name = instrument.nameText();
  return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

// "l": the tune's own instrument goes into the highlighted category.
Task<> storeCurrentInstrument() {
  restoreCurrentInstrument();
  drawInstrumentEditor();
  const size_t category = highlightedCategory();
  const Instrument& instrument = tune.instrument(selection.currentInstrument);
  if (category == 0) {
    co_await tellUser(noCategoryMessage);
    co_return;
  }
  if (instrument.algorithm == midiAlgorithm) {
    co_await tellUser(std::string(midiRefusedMessage));
    co_return;
  }
  const bool unnamed = blankName(instrument);
  BankEdit edit;
  giveCursorsToBank();
  if (unnamed) {
    Instrument copy;
    if (!copyInstrument(instrument, copy)) {
      co_await tellUser(std::string(riffMemoryMessage));
      co_return;
    }
    copy.nameLength = static_cast<uint8_t>(std::string_view(unnamedInstrument).size());
    std::copy_n(unnamedInstrument, copy.nameLength, copy.name);
    edit = storeInstrument(bank, category, copy);
  } else {
    edit = storeInstrument(bank, category, instrument);
  }
  takeCursorsFromBank();
  co_await reportEdit(edit);
  if (edit.ok && unnamed) {
    Instrument nameless;
    copyInstrumentSettings(tune.instrument(selection.currentInstrument), nameless);
    nameless.nameLength = 0;
    correctInstrumentSettings(selection.currentInstrument, nameless);
    saveCurrentInstrument();
    drawInstrumentEditor();
  }
}

Task<> instrumentsPaneKey(KeyCode key) {
  const uint8_t character = keyCharacter(key);
  const size_t category = highlightedCategory();
  const int count = categoryEntryCount(bank, category);
  const size_t entry = findEntry(bank, category, librarian.entryCursor);
  if (key == 0x4B00) {
    librarian.activePane = 0;
    librarian.entryCursor = 0;
    restoreCurrentInstrument();
    drawInstrumentEditor();
  } else if (moveListCursor(key, librarian.entryCursor, count)) {
    previewEntry(librarian.entryCursor);
  } else if (character == 'l') {
    co_await storeCurrentInstrument();
  } else if (isEnter(key)) {
    saveCurrentInstrument();
    co_await tellUser(loadedFromLibraryMessage);
  } else if (key == 0x5300) {
    if (entry == 0) co_return;
    const bool yes = co_await askUser(deleteEntryQuestion);
    if (!yes) co_return;
    giveCursorsToBank();
    deleteEntry(bank, category, entry);
    takeCursorsFromBank();
    librarian.bankChanged = true;
  } else if (character == 'a') {
    if (entry == 0) co_return;
    std::string name{entryName(bank, entry)};
    const size_t length = co_await editName(name);
    drawTemplate();
    if (length == 0) co_return;
    giveCursorsToBank();
    const BankEdit edit = renameEntry(bank, category, entry, name);
    takeCursorsFromBank();
    co_await reportEdit(edit);
  } else if (key != noKey) {
    // Note keys, releases included, play the instrument under preview.
    jamKey(character);
  }
}

std::string programDirectory() {
  if (librarian.programDirectory.empty()) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) librarian.programDirectory = program.parent_path().string();
  }
  return librarian.programDirectory;
}

// The bank from the file, or a new one that starts with the presets; false when the librarian
// does not start. A new bank with presets counts as a change, so that leaving offers to keep it
// and the next visit finds it; a new empty bank is not written unless something is added.
Task<bool> openBank(bool& createdWithPresets) {
  createdWithPresets = false;
  // Only a bank that is not there may be made anew: any other failure leaves the file alone, so a
  // bank that could not be read is never replaced by an empty one.
  const ReadResult read = readBank(bank, librarian.shelfPath);
  if (read.status == ReadStatus::missing) {
    const bool create = co_await ask(std::string(bankCreateQuestion));
    if (!create) co_return false;
    createdWithPresets = makeStartingBank(bank, programDirectory());
    co_return true;
  }
  const std::string refused = unusableBankMessage(read, bank);
  if (refused.empty()) co_return true;
  co_await tell(refused);
  co_return false;
}

Task<> runLibrarian() {
  // The shelf of the last visit, while it still is one.
  librarian.shelves = libraryShelves(librarian.bankPath);
  if (librarian.shelfPath.empty() || shelfIndex() < 0) librarian.shelfPath = librarian.bankPath;
  bool createdWithPresets = false;
  const bool opened = co_await openBank(createdWithPresets);
  if (!opened) co_return;
  librarian.bankChanged = createdWithPresets;
  co_await watchShelf();
  drawTemplate();
  saveCurrentInstrument();
  instrumentPreview.ownInstrument = &librarian.savedInstrument;
  librarian.activePane = 0;
  for (;;) {
    drawLibrarianLists();
    const KeyCode key = co_await nextInput();
    if (key == noKey) continue;
    const uint8_t character = keyCharacter(key);
    if ((character == 0x09 && keyScan(key) != 0x0F) || character == 0x1B) break;
    if (character == '[' || character == ']') {
      restoreCurrentInstrument();
      if (character == '[') {
        previousInstrument(0);
      } else {
        nextInstrument(0);
      }
      saveCurrentInstrument();
      drawInstrumentEditor();
      drawStatusFields();
    } else if (character == '{' || character == '}') {
      co_await turnShelf(character == '}' ? 1 : -1);
    } else if (librarian.activePane == 0) {
      co_await categoriesPaneKey(key);
    } else {
      co_await instrumentsPaneKey(key);
    }
  }
  restoreCurrentInstrument();
  instrumentPreview.ownInstrument = nullptr;
  drawInstrumentEditor();
  // Changes that could not be written are lost when the user gives up trying again.
  co_await settleShelfChanges();
  if (librarian.hooks.stopWatching) librarian.hooks.stopWatching();
  // What the librarian covered comes back as the main screen has it; the track area is drawn
  // again by the next pass of the main loop.
  std::copy_n(&screen.mainScreenCopy.at(0, firstRow), (screenRows - firstRow) * screenColumns,
              &textScreen.at(0, firstRow));
}

Task<> library() {
  const bool wasMaximised = screen.trackDisplayMaximised;
  setTrackDisplayMaximised(false);
  {
    AudioStateLock lock;
    replayer.playFlags |= playFlagFullScreenView;
  }
  InstrumentTake take;
  co_await runLibrarian();
  take.finish(stepName::instrumentLoad);
  {
    AudioStateLock lock;
    replayer.playFlags &= static_cast<uint16_t>(~playFlagFullScreenView);
  }
  setTrackDisplayMaximised(wasMaximised);
}

}  // namespace

void previewEntry(int index) {
  const size_t entry = findEntry(bank, highlightedCategory(), index);
  if (entry == 0) return;
  {
    AudioStateLock lock;
    loadEntry(bank, entry, tune.instrument(selection.currentInstrument));
  }
  drawInstrumentEditor();
}

void saveCurrentInstrument() {
  keepInstrumentCopy(tune.instrument(selection.currentInstrument), librarian.savedInstrument);
}

void restoreCurrentInstrument() {
  restoreInstrumentCopy(librarian.savedInstrument, tune.instrument(selection.currentInstrument));
}

void openInstrumentLibrary(uint16_t) {
  startTask(library());
}

namespace {
// The question, with the shelf's name cut to fit the prompt box.
std::string shelfQuestion(std::string_view before, std::string_view shelfName) {
  constexpr std::string_view after = " [y/n]?";
  return std::string(before) +
         std::string(shelfName.substr(0, promptTextCapacity - before.size() - after.size())) +
         std::string(after);
}
}  // namespace

std::string fullShelfQuestion(std::string_view shelfName) {
  return shelfQuestion("Shelf full.  Import onto ", shelfName);
}

std::string newShelfQuestion(std::string_view shelfName) {
  return shelfQuestion("Create shelf ", shelfName);
}
