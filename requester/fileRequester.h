// The text-mode file requester: the path buffer every file command fills, the sorted directory
// listing, the listing drawn into the track area with its name field, and the overwrite question.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/task.h"

// What a file is chosen for: the filters, the wanted extensions and the name field depend on it.
enum FileKind : int { tuneFileKind = 0, instrumentFileKind = 1, wavFileKind = 2, vgmFileKind = 3 };

// Paths, with their terminating NUL, never take more than this.
inline constexpr size_t filePathCapacity = 256;

// The listing: the parent entry, the folders, then the files, as many as the folder holds.
enum ListEntryType : uint8_t { listEnd = 0, parentEntry = 1, directoryEntry = 3, fileEntry = 4 };
inline constexpr size_t longestListedName = 63;

struct ListEntry {
  ListEntryType type = listEnd;
  std::string_view name;
  std::string_view extension;
};

struct ListedName {
  ListEntryType type = listEnd;
  std::string name;
  std::string extension;
};

// The longest name the name field takes: what a path of filePathCapacity holds behind the root's
// separator. The field shows a window of it that scrolls with the cursor.
inline constexpr size_t nameFieldCapacity = filePathCapacity - 2;

struct FileListing {
  std::vector<ListedName> entries;
  int listCount = 0;        // entries.size()
  int selection = 0;        // index of the selected entry
  bool listFocused = true;  // keys go to the listing (true) or to the name field (false)
  // The name typed, without trailing blanks (the field reads as blanks past its end), at most
  // nameFieldCapacity characters; the field's cells show it from fieldScroll on.
  std::string fieldText;
  // The edit position in fieldText: up to the field width, or up to the end of a longer name.
  int fieldCursor = 0;
  int fieldScroll = 0;  // the first character the field shows
  // A name a command proposed (proposeFieldName), longer than the field may show: the requester
  // starts with all of it while the field's cells still show its start.
  std::string proposedName;
};

// What the system's dialogs (requester/fileDialogs.h) need from the window system; each may stay
// null (tests, no window).
struct DialogPlatform {
  // The native (X11) id of the tracker's window, which the dialog is attached to; 0 for none.
  uint64_t (*ownerWindow)() = nullptr;
  // Drops pending key and mouse events, so that keys meant for a dialog never reach an editor.
  void (*discardInput)() = nullptr;
  // Called about every 10 ms while a dialog is open: keeps the window presented.
  void (*whileDialogOpen)() = nullptr;
};

// The requester's state and the system dialogs': the path every file command fills, the listing
// browsed, and the dialog program.
struct Requester {
  // The chosen path. While the requester browses: the directory (no trailing separator; the root
  // is the empty string), then a separator and a chosen name after a successful choice.
  char filePathBuffer[filePathCapacity] = {};
  // Where the directory in filePathBuffer ends; a chosen name follows the separator written here.
  size_t pathEnd = 0;
  // The directory the requester started in; Home goes back to it.
  char requesterHomeDirectory[filePathCapacity] = {};
  // The program's working directory, where the system's dialogs start and a typed name is taken
  // relative to.
  char startupDirectory[512] = {};
  FileListing fileListing;
  DialogPlatform dialogPlatform;
  pid_t runningDialog = -1;  // the dialog program while one runs, for endRunningDialog
};
extern Requester requester;
// Entry index of the listing (0 to listCount - 1); an end entry outside it.
ListEntry listEntry(int index);

// The name field of each kind: the tune file name box or the instrument name.
struct NameField {
  int column, row, width;
};
NameField nameField(int kind);
// Tunes "ZAV", "S3M" and "HSC"; instruments "INS" and the other programs' "SBI", "IBK", "OP2",
// "WOPL", "OPLI", "BNK", "TMB", "AD" and "OPL"; in any letter case.
bool isWantedExtension(int kind, std::string_view extension);

// The working directory becomes the requester's directory and its home.
void initRequesterDirectory();
// Lists the directory in filePathBuffer up to pathEnd: the parent entry (not at the root), the
// directories, then the files, each group in case-folded name order; selection 0.
void readDirectory();
// The 23 listing rows at columns 26-53 of rows 26-48, with the selection on the middle row.
void drawFileList(int kind);
// The requester for tunes (kind 0) or instruments (kind 1): true with the chosen path in
// filePathBuffer, false on Esc (the buffer then holds the directory it was left in).
Task<bool> chooseFile(int kind);
// The name the requester of that kind starts with, for a command that proposes a name of its own:
// its start is put into the name field's cells (which keep their colours), and the requester
// takes the whole name while they still show it.
void proposeFieldName(int kind, std::string_view name);

inline constexpr std::string_view overwriteQuestion = "File already exists.  OVERWRITE [y/n]?";
// True when path names no readable file, or when the user answers yes.
Task<bool> confirmOverwrite(std::string path);

// A full path chosen elsewhere (a dialog, the command line) goes into filePathBuffer, and the
// requester then browses its directory. False, with nothing changed, when it does not fit.
bool takeChosenPath(std::string_view path);

// The text after the last separator of a path.
std::string_view pathFileName(std::string_view path);
