// The text requester's screen and keys: the listing in the track area, the name field it shares
// with the main screen, and the overwrite question.
#include "requester/fileRequester.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/input.h"
#include "screen/prompts.h"
#include "screen/textScreen.h"


namespace {
constexpr int listTopRow = 26;
constexpr int listRows = 23;
constexpr int listMiddleRow = listTopRow + listRows / 2;  // row 37 shows the selection
constexpr int listColumn = 26;
constexpr int listNameWidth = 24;
constexpr int listExtensionWidth = 3;
constexpr int leftFrameColumn = 25;
constexpr int rightFrameColumn = 54;
constexpr int pageStep = 8;

// Colours: grey (7) behind the listing, cyan (3) behind the selection while the listing has the
// focus; blue names for the parent and directories, white for wanted files, dark grey others.
constexpr uint8_t listBackground = 0x70;
constexpr uint8_t focusedBackground = 0x30;

constexpr KeyCode upKey = 0x4800, downKey = 0x5000, leftKey = 0x4B00, rightKey = 0x4D00;
constexpr KeyCode pageUpKey = 0x4900, pageDownKey = 0x5100, homeKey = 0x4700, endKey = 0x4F00;
constexpr KeyCode deleteKey = 0x5300;
constexpr uint8_t escCharacter = 0x1B, tabScan = 0x0F, enterCharacter = 0x0D;
constexpr uint8_t backspaceCharacter = 0x08;

uint8_t foldLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

bool isLetterOrDigit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

ScreenCell& fieldCell(const NameField& field, int index) {
  return textScreen.at(field.column + index, field.row);
}

// Only the characters change; every cell keeps its attribute.
void setFieldCharacter(const NameField& field, int index, uint8_t character) {
  ScreenCell& cell = fieldCell(field, index);
  cell = makeCell(character, cellAttribute(cell));
}

// The field reads as blanks past the name, so trailing blanks are no part of it.
void dropTrailingBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// What the field shows when the requester opens: the characters of its cells.
std::string fieldCellsText(const NameField& field) {
  std::string text;
  for (int i = 0; i < field.width; ++i)
    text += static_cast<char>(cellCharacter(fieldCell(field, i)));
  dropTrailingBlanks(text);
  return text;
}

// The name's window in the field's cells, scrolled just as far as the cursor needs: the cursor
// stands on a cell or right after the last one, and a name that fits is shown from its start.
void showField(const NameField& field) {
  FileListing& listing = requester.fileListing;
  const int length = static_cast<int>(listing.fieldText.size());
  listing.fieldScroll = std::min(listing.fieldScroll, listing.fieldCursor);
  listing.fieldScroll = std::max(listing.fieldScroll, listing.fieldCursor - field.width);
  listing.fieldScroll = std::min(listing.fieldScroll,
                                 std::max(0, std::max(length, listing.fieldCursor) - field.width));
  for (int i = 0; i < field.width; ++i) {
    const int at = listing.fieldScroll + i;
    setFieldCharacter(field, i, at < length ? static_cast<uint8_t>(listing.fieldText[at]) : ' ');
  }
}

void fillField(const NameField& field, std::string_view text) {
  requester.fileListing.fieldText = text;
  dropTrailingBlanks(requester.fileListing.fieldText);
  requester.fileListing.fieldCursor = 0;
  requester.fileListing.fieldScroll = 0;
  showField(field);
}

uint8_t entryColour(int kind, const ListEntry& entry) {
  if (entry.type != fileEntry) return 0x01;
  return isWantedExtension(kind, entry.extension) ? 0x0F : 0x08;
}

std::string entryFileName(const ListEntry& entry) {
  std::string name(entry.name);
  if (!entry.extension.empty()) {
    name += '.';
    name += entry.extension;
  }
  return name;
}

void drawFrame() {
  for (int row = listTopRow; row < listTopRow + listRows; ++row) {
    textScreen.at(leftFrameColumn, row) = makeCell(0xDD, 0x7F);
    textScreen.at(rightFrameColumn, row) = makeCell(0xDE, 0x78);
  }
}

// Accepting writes the separator and the field's text behind the directory; a path that would
// not fit the buffer is not accepted.
bool acceptField() {
  const std::string& text = requester.fileListing.fieldText;
  if (requester.pathEnd + 1 + text.size() + 1 > filePathCapacity) return false;
  requester.filePathBuffer[requester.pathEnd] = '/';
  std::memcpy(requester.filePathBuffer + requester.pathEnd + 1, text.data(), text.size());
  requester.filePathBuffer[requester.pathEnd + 1 + text.size()] = '\0';
  return true;
}

void enterParent() {
  if (requester.pathEnd == 0 || requester.filePathBuffer[requester.pathEnd - 1] == ':') return;
  size_t at = requester.pathEnd;
  while (at > 0 && requester.filePathBuffer[at - 1] != '/' &&
         requester.filePathBuffer[at - 1] != '\\')
    --at;
  if (at == 0) return;
  requester.pathEnd = at - 1;
  readDirectory();
}

void enterDirectory(const ListEntry& entry) {
  const std::string name = entryFileName(entry);
  // The listing later writes a separator and a NUL behind the new directory.
  if (requester.pathEnd + 1 + name.size() + 2 > filePathCapacity) return;
  requester.filePathBuffer[requester.pathEnd] = '/';
  std::memcpy(requester.filePathBuffer + requester.pathEnd + 1, name.data(), name.size());
  requester.pathEnd += 1 + name.size();
  readDirectory();
}

void selectNextWantedFile(int kind) {
  for (int i = requester.fileListing.selection + 1; i < requester.fileListing.listCount; ++i) {
    const ListEntry entry = listEntry(i);
    if (entry.type == fileEntry && isWantedExtension(kind, entry.extension)) {
      requester.fileListing.selection = static_cast<uint16_t>(i);
      return;
    }
  }
}

void selectByFirstCharacter(uint8_t typed) {
  typed = foldLower(typed);
  for (int i = 0; i < requester.fileListing.listCount; ++i) {
    const ListEntry entry = listEntry(i);
    if (entry.type != fileEntry || entry.name.empty()) continue;
    if (foldLower(static_cast<uint8_t>(entry.name[0])) >= typed) {
      requester.fileListing.selection = static_cast<uint16_t>(i);
      return;
    }
  }
  requester.fileListing.selection = 0;
}

// A key while the listing has the focus; true when it chose a file.
bool listKey(int kind, const NameField& field, KeyCode key) {
  const int last = std::max(0, requester.fileListing.listCount - 1);
  const uint8_t character = keyCharacter(key);
  if (key == upKey || key == wheelUpKey) {
    if (requester.fileListing.selection > 0) --requester.fileListing.selection;
  } else if (key == downKey || key == wheelDownKey) {
    if (requester.fileListing.selection < last) ++requester.fileListing.selection;
  } else if (key == pageUpKey) {
    requester.fileListing.selection = static_cast<uint16_t>(
        requester.fileListing.selection < pageStep ? 0
                                                   : requester.fileListing.selection - pageStep);
  } else if (key == pageDownKey) {
    requester.fileListing.selection = static_cast<uint16_t>(
        requester.fileListing.selection + pageStep < requester.fileListing.listCount
            ? requester.fileListing.selection + pageStep
            : last);
  } else if (key == homeKey) {
    std::memcpy(requester.filePathBuffer, requester.requesterHomeDirectory, filePathCapacity);
    requester.pathEnd = std::strlen(requester.filePathBuffer);
    readDirectory();
  } else if (character == enterCharacter) {
    const ListEntry entry = listEntry(requester.fileListing.selection);
    if (entry.type == parentEntry) {
      enterParent();
    } else if (entry.type == directoryEntry) {
      enterDirectory(entry);
    } else if (entry.type == fileEntry) {
      const std::string name = entryFileName(entry);
      if (static_cast<int>(name.size()) > field.width) return false;
      if (requester.pathEnd + 1 + name.size() + 1 > filePathCapacity) return false;
      fillField(field, name);
      return acceptField();
    }
  } else if (character == ' ') {
    selectNextWantedFile(kind);
  } else if (isLetterOrDigit(character)) {
    selectByFirstCharacter(character);
  }
  return false;
}

// A key while the name field has the focus; true when it accepted the field.
bool fieldKey(const NameField& field, KeyCode key) {
  FileListing& listing = requester.fileListing;
  std::string& text = listing.fieldText;
  const int length = static_cast<int>(text.size());
  int& cursor = listing.fieldCursor;
  const uint8_t character = keyCharacter(key);
  if (key == leftKey) {
    if (cursor > 0) --cursor;
  } else if (key == rightKey) {
    // Over the blanks of the field, and on to the end of a name longer than the field.
    if (cursor < std::max(field.width, length)) ++cursor;
  } else if (key == homeKey) {
    cursor = 0;
  } else if (key == endKey) {
    cursor = length;
  } else if (key == deleteKey || character == backspaceCharacter) {
    if (character == backspaceCharacter) {
      if (cursor == 0) return false;
      --cursor;
    }
    if (cursor < length) text.erase(static_cast<size_t>(cursor), 1);
    dropTrailingBlanks(text);
  } else if (character == enterCharacter) {
    return acceptField();
  } else if (character >= 0x20 && character <= 0x7E) {
    // Behind the field's last cell a character goes only onto the end of the name.
    if (length >= static_cast<int>(nameFieldCapacity) || (cursor >= field.width && cursor > length))
      return false;
    if (cursor > length) text.append(static_cast<size_t>(cursor - length), ' ');
    text.insert(text.begin() + cursor, static_cast<char>(character));
    ++cursor;
    dropTrailingBlanks(text);
  }
  return false;
}
}  // namespace

NameField nameField(int kind) {
  return kind == instrumentFileKind ? NameField{24, 3, 24} : NameField{52, 22, 26};
}

void drawFileList(int kind) {
  for (int r = 0; r < listRows; ++r) {
    const int row = listTopRow + r;
    const bool middle = row == listMiddleRow;
    const uint8_t background =
        middle && requester.fileListing.listFocused ? focusedBackground : listBackground;
    const int index = requester.fileListing.selection - listRows / 2 + r;
    const ListEntry entry = listEntry(index);
    if (entry.type == listEnd) {
      fillCells(listColumn, row, listNameWidth + 1 + listExtensionWidth, makeCell(' ', background));
      continue;
    }
    const uint8_t attribute = background | entryColour(kind, entry);
    printField(listColumn, row, listNameWidth, entry.name.substr(0, listNameWidth), attribute);
    textScreen.at(listColumn + listNameWidth, row) = makeCell(' ', attribute);
    printField(listColumn + listNameWidth + 1, row, listExtensionWidth,
               entry.extension.substr(0, listExtensionWidth), attribute);
  }
  const uint8_t frameBackground =
      requester.fileListing.listFocused ? focusedBackground : listBackground;
  textScreen.at(leftFrameColumn, listMiddleRow) = makeCell(0xDD, frameBackground | 0x0F);
  textScreen.at(rightFrameColumn, listMiddleRow) = makeCell(0xDE, frameBackground | 0x08);
}

Task<bool> chooseFile(int kind) {
  const NameField field = nameField(kind);
  drawFrame();
  requester.fileListing.listFocused = true;
  // The field is not cleared: it starts with what the main screen shows there.
  requester.fileListing.fieldText = fieldCellsText(field);
  std::string& proposed = requester.fileListing.proposedName;
  std::string shownStart = proposed.substr(0, static_cast<size_t>(field.width));
  dropTrailingBlanks(shownStart);
  if (!proposed.empty() && requester.fileListing.fieldText == shownStart) {
    requester.fileListing.fieldText = proposed;
  }
  proposed.clear();
  requester.fileListing.fieldCursor = 0;
  requester.fileListing.fieldScroll = 0;
  readDirectory();
  bool chosen = false;
  for (;;) {
    drawFileList(kind);
    showField(field);
    if (requester.fileListing.listFocused) {
      screen.cursorX = 0;
      screen.cursorY = hiddenCursorRow;
    } else {
      screen.cursorX = static_cast<uint8_t>(field.column + requester.fileListing.fieldCursor -
                                            requester.fileListing.fieldScroll);
      screen.cursorY = static_cast<uint8_t>(field.row);
    }
    const KeyCode key = co_await nextKey();
    if (keyCharacter(key) == escCharacter) break;
    if (keyScan(key) == tabScan && (keyCharacter(key) == 0x09 || keyCharacter(key) == 0)) {
      requester.fileListing.listFocused = !requester.fileListing.listFocused;
      continue;
    }
    if (requester.fileListing.listFocused ? listKey(kind, field, key) : fieldKey(field, key)) {
      chosen = true;
      break;
    }
  }
  screen.cursorX = 0;
  screen.cursorY = hiddenCursorRow;
  co_return chosen;
}

void proposeFieldName(int kind, std::string_view name) {
  const NameField field = nameField(kind);
  requester.fileListing.proposedName = name.substr(0, nameFieldCapacity);
  dropTrailingBlanks(requester.fileListing.proposedName);
  for (int i = 0; i < field.width; ++i) {
    setFieldCharacter(field, i,
                      i < static_cast<int>(name.size()) ? static_cast<uint8_t>(name[i]) : ' ');
  }
}

bool takeChosenPath(std::string_view path) {
  if (path.size() >= filePathCapacity) return false;
  std::memcpy(requester.filePathBuffer, path.data(), path.size());
  requester.filePathBuffer[path.size()] = '\0';
  const size_t separator = path.find_last_of('/');
  requester.pathEnd = separator == std::string_view::npos ? 0 : separator;
  return true;
}

Task<bool> confirmOverwrite(std::string path) {
  // Without blocking: a named pipe would otherwise wait here for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) co_return true;
  struct stat info {};
  const bool isFile = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  close(fd);
  // A directory is no file to lose: the save that follows reports its own error.
  if (!isFile) co_return true;
  co_return co_await ask(std::string(overwriteQuestion));
}
