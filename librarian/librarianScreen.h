// The instrument librarian: CTRL-I opens the bank "ZAV.BNK" over the lower half of the screen,
// with its categories on the left and the highlighted category's instruments on the right.
// Browsing the instruments plays each one as the current instrument; leaving brings the tune's
// own instrument back unless ENTER kept the one heard. A library that outgrows one bank file goes
// on in more of them, its shelves (librarian/bank.h), which "{" and "}" turn between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "librarian/bank.h"
#include "screen/task.h"
#include "tune/tune.h"

// What the librarian takes from the program around it, connected at start-up (tests connect their
// own): the instrument file to import, chosen as CTRL-G chooses one (empty: cancelled), and the
// recovery copy of its unsaved changes: watching the bank from its opening until the changes are
// written or let go, and the offer of changes an earlier session left (true: loaded); the file a
// category is exported to, chosen as CTRL-P chooses one.
struct LibrarianHooks {
  Task<std::string> (*chooseInstrumentPath)() = nullptr;
  void (*watchLibrary)(Bank& watched, const std::string& bankPath) = nullptr;
  void (*stopWatching)() = nullptr;
  Task<bool> (*offerLeftChanges)() = nullptr;
  Task<std::string> (*chooseExportPath)() = nullptr;
};

struct LibrarianState {
  int categoryCursor = 0;      // kept from one visit to the next
  int entryCursor = 0;         // kept too
  int activePane = 0;          // 0 categories, 1 instruments
  Instrument savedInstrument;  // the tune's own instrument while others are heard; riff owned
  bool bankChanged = false;
  LibrarianHooks hooks;
  // The library's first shelf; the working directory's "ZAV.BNK".
  std::string bankPath{bankFileName};
  // The shelf open, whose bank is read and written: kept from one visit to the next while it is
  // one of the shelves, else (and at first) bankPath.
  std::string shelfPath;
  // The shelves as last listed (libraryShelves), the one open among them even before it is
  // written.
  std::vector<std::string> shelves;
  // The folder the program runs from, where a new bank's presets are looked for (presetBankPaths);
  // taken from the running program when empty.
  std::string programDirectory;
};
extern LibrarianState librarian;

inline constexpr char noCategoryMessage[] =
    "** Can't get an instrument until you create a category **";
inline constexpr std::string_view midiRefusedMessage = bankMidiMessage;
inline constexpr char loadedFromLibraryMessage[] = "Instrument loaded from library";
inline constexpr char deleteEntryQuestion[] = "Sure you want to delete this instrument [y/n]?";
inline constexpr char deleteCategoryQuestion[] =
    "Category contains instruments which will be lost.  Really delete [y/n]?";
inline constexpr char keepChangesQuestion[] = "You've made changes; make them permanent [y/n]?";
inline constexpr char unnamedInstrument[] = "Unnamed";
inline constexpr char emptyCategoryExportMessage[] =
    "** Nothing to export: the category holds no instruments **";

// "Shelf full.  Import onto ZAV2.BNK [y/n]?": an import that does not fit the shelf open goes to
// the next one that takes it, or to a new one.
std::string fullShelfQuestion(std::string_view shelfName);
// "Create shelf ZAV2.BNK [y/n]?": "}" on the last shelf.
std::string newShelfQuestion(std::string_view shelfName);

// CTRL-I in every window.
void openInstrumentLibrary(uint16_t param);

// The highlighted category's entry `index` becomes the current instrument (nothing if none).
void previewEntry(int index);
// The current instrument to savedInstrument and back; the restore keeps the current instrument's
// riff allocation and copies the saved grid into it.
void saveCurrentInstrument();
void restoreCurrentInstrument();

// Both lists as the cursors and the active pane have them (every key of the librarian).
void drawLibrarianLists();
