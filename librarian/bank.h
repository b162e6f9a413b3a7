// The instrument bank: the file "ZAV.BNK" held whole in memory as one byte image (the file is
// exactly the image), its validation, and the edits the librarian makes in place.
//
// Image:     "ZAV BANK V01", then category records back to back, sorted by name.
// Category:  u16 categorySize (whole record), u16 entryCount, u8 nameLength (1-24), name
//            (0x20-0x7E), then entryCount entries sorted by instrument name.
// Entry:     u16 entrySize (whole entry), u8 kind, one FM instrument in the packed form whose
//            name is the entry's name: after the name exactly 24 bytes, or 26 + the riff length.
//            Kind 1 is a melodic voice; kind 2 a drum, whose kind (1-5) follows as the entry's
//            last byte.
// Positions are byte offsets into the image; 0 means none, since the magic lies there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fileReading.h"
#include "tune/tune.h"

inline constexpr std::string_view bankMagic = "ZAV BANK V01";
inline constexpr std::string_view bankFileName = "ZAV.BNK";
constexpr size_t maxBankBytes = 65535;
constexpr size_t bankNameCapacity = 24;

inline constexpr std::string_view bankCorruptedMessage =
    "** ERROR: Instrument bank is corrupted. Please revert to a backup. **";
inline constexpr std::string_view bankFullMessage =
    "** ERROR: No more space left in instrument bank **";
inline constexpr std::string_view bankReadErrorMessage =
    "** ERROR: Could not read instrument bank **";
inline constexpr std::string_view bankMidiMessage = "** Can't store MIDI instruments **";
inline constexpr std::string_view bankCreateQuestion = "No instrument bank found, create [y/n]?";
inline constexpr std::string_view bankOpenRetryQuestion =
    "** ERROR: Could not write instrument bank, retry [y/n]? **";
inline constexpr std::string_view bankWriteRetryQuestion =
    "** ERROR: Instrument bank write error, retry [y/n]? **";

struct Bank {
  std::vector<uint8_t> image;  // never more than maxBankBytes
  int categoryCursor = 0;
  int instrumentCursor = 0;
};

// The librarian's bank.
extern Bank bank;

// The magic alone.
void makeEmptyBank(Bank& target);

// The preset library that a new bank starts with, as `cmake --install` puts it (share/zav beside
// the program's bin folder) and as the build tree holds it (share/zav in the program's folder).
inline constexpr std::string_view presetBankFileName = "presets.bnk";
// The places looked in, in order, for a program in programDirectory.
std::vector<std::string> presetBankPaths(const std::string& programDirectory);
// A new bank: the first preset bank found that is valid, else an empty one. True when the
// presets were found.
bool makeStartingBank(Bank& target, const std::string& programDirectory);
// Reads the file whole into the image. Only ReadStatus::missing means that there is no bank (and
// a new one may be made); every other failure leaves the image empty, which validates as
// corrupted. A file longer than maxBankBytes (tooLarge) is no bank this program could have
// written, and it is never taken in part.
ReadResult readBank(Bank& target, const std::string& path);
// False, with an empty image, when the data is longer than maxBankBytes.
bool setBankImage(Bank& target, const uint8_t* data, size_t size);

struct BankValidation {
  bool valid = false;
  int categoryCount = 0;
};
// Every structural rule; the packed operator and riff data inside entries are not checked.
BankValidation validateBank(const Bank& source);

// The functions below expect a validated image, but never read or write outside it.
size_t findCategory(const Bank& source, int index);
size_t findEntry(const Bank& source, size_t categoryPos, int index);
int categoryEntryCount(const Bank& source, size_t categoryPos);
std::string_view categoryName(const Bank& source, size_t categoryPos);
// The name stored in the entry's packed instrument.
std::string_view entryName(const Bank& source, size_t entryPos);
// The stored form of the entry's instrument (its algorithm is bits 0-2 of the byte after the name).
std::string_view entryInstrumentBytes(const Bank& source, size_t entryPos);
// The drum the entry's instrument plays, or drumNone for a melodic voice.
DrumKind entryDrum(const Bank& source, size_t entryPos);

struct BankEdit {
  bool ok = false;
  int index = 0;             // the new index of the record (also left in the cursor)
  std::string_view message;  // bankFullMessage when the image would pass 65535 bytes
};

BankEdit addCategory(Bank& target, std::string_view name);
void deleteCategory(Bank& target, size_t categoryPos);
BankEdit renameCategory(Bank& target, size_t categoryPos, std::string_view name);
// FM instruments only: a MIDI instrument is refused without a message (the librarian says why).
BankEdit storeInstrument(Bank& target, size_t categoryPos, const Instrument& instrument);
void deleteEntry(Bank& target, size_t categoryPos, size_t entryPos);
BankEdit renameEntry(Bank& target, size_t categoryPos, size_t entryPos, std::string_view name);

// The index of the first category of that name, or -1.
int findCategoryNamed(const Bank& source, std::string_view name);
// Stores every instrument into the category of that index, all or nothing: when one cannot be
// stored (a MIDI instrument, bankMidiMessage; the image would pass 65535 bytes, bankFullMessage)
// the bank stays as it was. A blank name is stored as blankPrefix, a space and the instrument's
// place: its number in places where given, else its 1-based place in the list. The index of the
// result is the category's; the cursors are left on it and on its first entry.
BankEdit importInstruments(Bank& target, int categoryIndex,
                           const std::vector<Instrument>& instruments,
                           std::string_view blankPrefix, const std::vector<int>& places = {});
// The same into the first category of that name, made when there is none; all or nothing too.
BankEdit importInstrumentsNamed(Bank& target, std::string_view categoryName,
                                const std::vector<Instrument>& instruments,
                                std::string_view blankPrefix, const std::vector<int>& places = {});
// The name an instrument without one is stored under: the prefix (cut to fit), a space, the number.
std::string numberedName(std::string_view prefix, int number);
// The name an instrument of a file at that place is stored and shown under: its own, or, when it
// has none, numberedName of the prefix and the place.
std::string importedName(const Instrument& instrument, std::string_view blankPrefix, int place);
// A name for what comes from a file: the file's name without its folder and last extension,
// other characters than 0x20-0x7E as '_', cut to 24, without blanks around; "Imported" when
// nothing is left.
std::string nameForFile(std::string_view path);

// Unpacks the entry's instrument into target; a failure leaves target unchanged.
bool loadEntry(const Bank& source, size_t entryPos, Instrument& target);
// Every instrument of the category, in its order, appended to instruments. False when an entry
// cannot be unpacked; *failedIndex then holds its index in the category.
bool loadCategoryInstruments(const Bank& source, size_t categoryPos,
                             std::vector<Instrument>& instruments, int* failedIndex = nullptr);

// A library kept in several bank files, each with the 65535-byte limit: its shelves. The first
// shelf is the library's own file; the others are the files beside it that the librarian made
// (ZAV2.BNK, ZAV3.BNK, ...) or that the user put there.
//
// Whether the file is a bank of this form: a regular file that starts with bankMagic. An AdLib
// bank, which shares the ".BNK" name, never does.
bool isLibraryBankFile(const std::string& path);
// The shelves of the library whose first shelf is firstShelf (listed whether or not it exists),
// then every other file of its folder named "*.BNK" (any letter case, no leading dot) that is a
// bank of this form, in name order with numbers by their value (ZAV2 before ZAV10), each as its
// folder and name.
std::vector<std::string> libraryShelves(const std::string& firstShelf);
// Where a new shelf goes: the first shelf's name with 2, 3, ... before its extension (ZAV2.BNK),
// the first that names nothing in the folder and is not among taken; empty when every number up
// to maxShelfNumber is used.
constexpr int maxShelfNumber = 999;
std::string newShelfPath(const std::string& firstShelf, const std::vector<std::string>& taken = {});

// Asked with bankOpenRetryQuestion or bankWriteRetryQuestion; true tries again.
using BankRetryQuestion = std::function<bool(std::string_view question)>;
// Writes the image beside the file and renames it over the file when complete, so a failed save
// keeps the previous bank. False when the user gave up.
// The reason of the last failure goes to *reason when given.
bool writeBank(const Bank& source, const std::string& path, const BankRetryQuestion& askRetry,
               std::string* reason = nullptr);
// One attempt of writeBank: empty when the bank was written, else the question to retry with
// (bankOpenRetryQuestion or bankWriteRetryQuestion), for a caller that asks in its own way.
std::string_view writeBankOnce(const Bank& source, const std::string& path,
                               std::string* reason = nullptr);
