// The bank image: validation, lookups and the sorted edits of categories and entries.
#include "librarian/bank.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "base/atomicFile.h"
#include "base/byteReader.h"
#include "base/fileReading.h"
#include "tune/packing.h"
#include "tune/tuneFile.h"

Bank bank;

namespace {
constexpr size_t categoryHeaderBytes = 5;  // size, entry count, name length
constexpr size_t entryHeaderBytes = 3;     // size, kind
constexpr uint8_t entryKindInstrument = 1;
// A drum instrument: the packed instrument, then its drum kind (1-5) in one byte. Readers from
// before percussion know kind 1 only and refuse such a bank rather than load a drum as a voice.
constexpr uint8_t entryKindDrum = 2;
// After an entry's name: byte A, two FM bytes, volume and four 5-byte operators.
constexpr size_t entryBodyBytes = 24;
constexpr size_t writePieceBytes = 16384;

struct Record {
  size_t pos = 0;
  size_t size = 0;
};

uint16_t u16At(const std::vector<uint8_t>& image, size_t pos) {
  if (pos + 2 > image.size()) return 0;
  return static_cast<uint16_t>(image[pos] | image[pos + 1] << 8);
}

void setU16At(std::vector<uint8_t>& image, size_t pos, size_t value) {
  if (pos + 2 > image.size()) return;
  image[pos] = static_cast<uint8_t>(value & 0xFF);
  image[pos + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The names compared over the length of the shorter one, byte by byte.
int compareCommon(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  return common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
}

// A new record goes before the first whose name compares greater or equal.
template <typename NameOf>
size_t insertIndex(const std::vector<Record>& records, std::string_view name, NameOf nameOf) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (compareCommon(nameOf(records[i]), name) >= 0) return i;
  }
  return records.size();
}

// A renamed record goes before the first other one that compares greater, or equal while being
// at least as long: so AB stays before a record renamed to ABC.
template <typename NameOf>
size_t renameIndex(const std::vector<Record>& others, std::string_view name, NameOf nameOf) {
  for (size_t i = 0; i < others.size(); ++i) {
    const std::string_view other = nameOf(others[i]);
    const int order = compareCommon(other, name);
    if (order > 0 || (order == 0 && other.size() >= name.size())) return i;
  }
  return others.size();
}

std::vector<Record> categoryRecords(const Bank& source) {
  std::vector<Record> records;
  const auto& image = source.image;
  size_t pos = bankMagic.size();
  while (pos + categoryHeaderBytes <= image.size()) {
    const size_t size = u16At(image, pos);
    if (size < categoryHeaderBytes || size > image.size() - pos) break;
    records.push_back({pos, size});
    pos += size;
  }
  return records;
}

// The end of a category record, kept inside the image.
size_t categoryEnd(const Bank& source, size_t categoryPos) {
  return std::min(source.image.size(), categoryPos + u16At(source.image, categoryPos));
}

std::vector<Record> entryRecords(const Bank& source, size_t categoryPos) {
  std::vector<Record> records;
  if (categoryPos + categoryHeaderBytes > source.image.size()) return records;
  const size_t end = categoryEnd(source, categoryPos);
  size_t pos = categoryPos + categoryHeaderBytes + source.image[categoryPos + 4];
  while (pos + entryHeaderBytes + 1 <= end) {
    const size_t size = u16At(source.image, pos);
    if (size < entryHeaderBytes + 1 || size > end - pos) break;
    records.push_back({pos, size});
    pos += size;
  }
  return records;
}

std::string_view nameAt(const std::vector<uint8_t>& image, size_t lengthPos, size_t end) {
  if (lengthPos >= end) return {};
  const size_t length = std::min<size_t>(image[lengthPos], end - lengthPos - 1);
  return {reinterpret_cast<const char*>(image.data() + lengthPos + 1), length};
}

std::string_view cutName(std::string_view name) {
  return name.substr(0, bankNameCapacity);
}

bool fits(const Bank& target, size_t growth) {
  return target.image.size() + growth <= maxBankBytes;
}

int indexOf(const std::vector<Record>& records, size_t pos) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].pos == pos) return static_cast<int>(i);
  }
  return -1;
}

void clampCursor(int& cursor, size_t count) {
  if (cursor >= static_cast<int>(count)) cursor = count > 0 ? static_cast<int>(count) - 1 : 0;
}

// The record bytes with the name at nameLengthPos (relative) replaced; the size field at 0 is
// adjusted.
std::vector<uint8_t> renamedRecord(const std::vector<uint8_t>& image, Record record,
                                   size_t nameLengthPos, std::string_view name) {
  std::vector<uint8_t> bytes(image.begin() + static_cast<std::ptrdiff_t>(record.pos),
                             image.begin() + static_cast<std::ptrdiff_t>(record.pos + record.size));
  const size_t oldLength = std::min<size_t>(bytes[nameLengthPos], bytes.size() - nameLengthPos - 1);
  const auto nameBegin = bytes.begin() + static_cast<std::ptrdiff_t>(nameLengthPos + 1);
  bytes.erase(nameBegin, nameBegin + static_cast<std::ptrdiff_t>(oldLength));
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(nameLengthPos + 1), name.begin(),
               name.end());
  bytes[nameLengthPos] = static_cast<uint8_t>(name.size());
  setU16At(bytes, 0, bytes.size());
  return bytes;
}

void eraseRecord(std::vector<uint8_t>& image, Record record) {
  const auto begin = image.begin() + static_cast<std::ptrdiff_t>(record.pos);
  image.erase(begin, begin + static_cast<std::ptrdiff_t>(record.size));
}

void insertAt(std::vector<uint8_t>& image, size_t pos, const std::vector<uint8_t>& bytes) {
  image.insert(image.begin() + static_cast<std::ptrdiff_t>(pos), bytes.begin(), bytes.end());
}

// Where a record goes so that it becomes record number index of the list (end: after the last).
size_t positionOf(const std::vector<Record>& records, size_t index, size_t end) {
  return index < records.size() ? records[index].pos : end;
}

// Adds delta to a category's size and entry count.
void adjustCategory(Bank& target, size_t categoryPos, long sizeDelta, int countDelta) {
  setU16At(target.image, categoryPos,
           static_cast<size_t>(static_cast<long>(u16At(target.image, categoryPos)) + sizeDelta));
  setU16At(target.image, categoryPos + 2,
           static_cast<size_t>(u16At(target.image, categoryPos + 2) + countDelta));
}

// The end of the list of entries, where a category's last entry would end.
size_t entriesEnd(const Bank& source, size_t categoryPos) {
  return categoryEnd(source, categoryPos);
}
}  // namespace

void makeEmptyBank(Bank& target) {
  target.image.assign(bankMagic.begin(), bankMagic.end());
  target.categoryCursor = 0;
  target.instrumentCursor = 0;
}

std::vector<std::string> presetBankPaths(const std::string& programDirectory) {
  const std::filesystem::path program(programDirectory);
  const std::filesystem::path file = std::filesystem::path("share") / "zav" / presetBankFileName;
  return {(program.parent_path() / file).string(), (program / file).string()};
}

bool makeStartingBank(Bank& target, const std::string& programDirectory) {
  if (!programDirectory.empty()) {
    for (const std::string& path : presetBankPaths(programDirectory)) {
      if (readBank(target, path).ok() && validateBank(target).valid) return true;
    }
  }
  makeEmptyBank(target);
  return false;
}

bool setBankImage(Bank& target, const uint8_t* data, size_t size) {
  // Never a part of the data: an image cut at the limit could validate and then be written back,
  // losing the rest for good.
  if (size > maxBankBytes) {
    target.image.clear();
  } else {
    target.image.assign(data, data + size);
  }
  target.categoryCursor = 0;
  target.instrumentCursor = 0;
  return size <= maxBankBytes;
}

ReadResult readBank(Bank& target, const std::string& path) {
  std::vector<uint8_t> bytes;
  const ReadResult result = readRegularFile(path, bytes, maxBankBytes);
  setBankImage(target, bytes.data(), result.ok() ? bytes.size() : 0);
  return result;
}

BankValidation validateBank(const Bank& source) {
  const BankValidation corrupted{false, 0};
  const auto& image = source.image;
  if (!startsWithMagic(image.data(), image.size(), bankMagic)) {
    return corrupted;
  }
  int categories = 0;
  size_t pos = bankMagic.size();
  while (image.size() - pos >= 2) {
    const size_t size = u16At(image, pos);
    if (size < categoryHeaderBytes || size > image.size() - pos) return corrupted;
    const size_t nameLength = image[pos + 4];
    if (nameLength > size - categoryHeaderBytes) return corrupted;
    for (size_t i = 0; i < nameLength; ++i) {
      const uint8_t c = image[pos + categoryHeaderBytes + i];
      if (c < 0x20 || c > 0x7E) return corrupted;
    }
    const size_t end = pos + size;
    size_t entry = pos + categoryHeaderBytes + nameLength;
    size_t entries = 0;
    while (entry < end) {
      const size_t left = end - entry;
      const size_t entrySize = left >= 2 ? u16At(image, entry) : 0;
      // An entry too short to hold its kind and name length is damage too: its fields would lie
      // outside it.
      if (entrySize < entryHeaderBytes + 1 || entrySize > left) return corrupted;
      const uint8_t kind = image[entry + 2];
      if (kind != entryKindInstrument && kind != entryKindDrum) return corrupted;
      const size_t instrumentNameLength = image[entry + 3];
      if (instrumentNameLength > entrySize - 4) return corrupted;
      size_t body = entrySize - 4 - instrumentNameLength;
      if (kind == entryKindDrum) {
        // The drum kind closes the entry.
        if (body == 0 || !isDrumKind(image[entry + entrySize - 1])) return corrupted;
        --body;
      }
      if (body < entryBodyBytes) return corrupted;
      const size_t bodyPos = entry + 4 + instrumentNameLength;
      if (image[bodyPos] & packedRiffBit) {
        if (body < entryBodyBytes + 2 ||
            body != entryBodyBytes + 2 + u16At(image, bodyPos + entryBodyBytes)) {
          return corrupted;
        }
      } else if (body != entryBodyBytes) {
        return corrupted;
      }
      ++entries;
      entry += entrySize;
    }
    if (entries != u16At(image, pos + 2)) return corrupted;
    ++categories;
    pos = end;
  }
  if (image.size() - pos == 1) return corrupted;
  return {true, categories};
}

size_t findCategory(const Bank& source, int index) {
  const auto records = categoryRecords(source);
  return index >= 0 && index < static_cast<int>(records.size()) ? records[index].pos : 0;
}

size_t findEntry(const Bank& source, size_t categoryPos, int index) {
  if (categoryPos == 0) return 0;
  const auto records = entryRecords(source, categoryPos);
  return index >= 0 && index < static_cast<int>(records.size()) ? records[index].pos : 0;
}

int categoryEntryCount(const Bank& source, size_t categoryPos) {
  return categoryPos == 0 ? 0 : u16At(source.image, categoryPos + 2);
}

std::string_view categoryName(const Bank& source, size_t categoryPos) {
  if (categoryPos == 0) return {};
  return nameAt(source.image, categoryPos + 4, categoryEnd(source, categoryPos));
}

std::string_view entryName(const Bank& source, size_t entryPos) {
  if (entryPos == 0) return {};
  const size_t end = std::min(source.image.size(), entryPos + u16At(source.image, entryPos));
  return nameAt(source.image, entryPos + 3, end);
}

std::string_view entryInstrumentBytes(const Bank& source, size_t entryPos) {
  if (entryPos == 0 || entryPos + entryHeaderBytes > source.image.size()) return {};
  size_t end = std::min(source.image.size(), entryPos + u16At(source.image, entryPos));
  if (source.image[entryPos + 2] == entryKindDrum) --end;
  if (end <= entryPos + entryHeaderBytes) return {};
  return {reinterpret_cast<const char*>(source.image.data() + entryPos + entryHeaderBytes),
          end - entryPos - entryHeaderBytes};
}

DrumKind entryDrum(const Bank& source, size_t entryPos) {
  if (entryPos == 0 || entryPos + entryHeaderBytes > source.image.size()) return drumNone;
  if (source.image[entryPos + 2] != entryKindDrum) return drumNone;
  const size_t end = std::min(source.image.size(), entryPos + u16At(source.image, entryPos));
  const uint8_t kind = end > entryPos + entryHeaderBytes ? source.image[end - 1] : 0;
  return isDrumKind(kind) ? static_cast<DrumKind>(kind) : drumNone;
}

BankEdit addCategory(Bank& target, std::string_view name) {
  name = cutName(name);
  std::vector<uint8_t> record(categoryHeaderBytes, 0);
  record.insert(record.end(), name.begin(), name.end());
  setU16At(record, 0, record.size());
  record[4] = static_cast<uint8_t>(name.size());
  if (!fits(target, record.size())) return {false, 0, bankFullMessage};

  const auto records = categoryRecords(target);
  const size_t index =
      insertIndex(records, name, [&](const Record& r) { return categoryName(target, r.pos); });
  insertAt(target.image, positionOf(records, index, target.image.size()), record);
  target.categoryCursor = static_cast<int>(index);
  return {true, target.categoryCursor, {}};
}

void deleteCategory(Bank& target, size_t categoryPos) {
  const auto records = categoryRecords(target);
  const int index = indexOf(records, categoryPos);
  if (index < 0) return;
  eraseRecord(target.image, records[index]);
  clampCursor(target.categoryCursor, records.size() - 1);
}

BankEdit renameCategory(Bank& target, size_t categoryPos, std::string_view name) {
  name = cutName(name);
  auto records = categoryRecords(target);
  const int index = indexOf(records, categoryPos);
  if (index < 0) return {false, 0, {}};
  const std::vector<uint8_t> renamed = renamedRecord(target.image, records[index], 4, name);
  if (renamed.size() > records[index].size && !fits(target, renamed.size() - records[index].size)) {
    return {false, index, bankFullMessage};
  }
  eraseRecord(target.image, records[index]);
  records = categoryRecords(target);
  const size_t newIndex =
      renameIndex(records, name, [&](const Record& r) { return categoryName(target, r.pos); });
  insertAt(target.image, positionOf(records, newIndex, target.image.size()), renamed);
  target.categoryCursor = static_cast<int>(newIndex);
  return {true, target.categoryCursor, {}};
}

BankEdit storeInstrument(Bank& target, size_t categoryPos, const Instrument& instrument) {
  if (instrument.algorithm == midiAlgorithm) return {false, 0, {}};
  if (indexOf(categoryRecords(target), categoryPos) < 0) return {false, 0, {}};
  std::vector<uint8_t> entry(entryHeaderBytes, 0);
  const DrumKind drum = instrument.drumKind();
  entry[2] = drum != drumNone ? entryKindDrum : entryKindInstrument;
  packInstrument(instrument, entry);
  if (drum != drumNone) entry.push_back(drum);
  setU16At(entry, 0, entry.size());
  if (!fits(target, entry.size())) return {false, 0, bankFullMessage};

  const auto records = entryRecords(target, categoryPos);
  const size_t index = insertIndex(records, instrument.nameText(),
                                   [&](const Record& r) { return entryName(target, r.pos); });
  insertAt(target.image, positionOf(records, index, entriesEnd(target, categoryPos)), entry);
  adjustCategory(target, categoryPos, static_cast<long>(entry.size()), 1);
  target.instrumentCursor = static_cast<int>(index);
  return {true, target.instrumentCursor, {}};
}

void deleteEntry(Bank& target, size_t categoryPos, size_t entryPos) {
  const auto records = entryRecords(target, categoryPos);
  const int index = indexOf(records, entryPos);
  if (index < 0) return;
  eraseRecord(target.image, records[index]);
  adjustCategory(target, categoryPos, -static_cast<long>(records[index].size), -1);
  clampCursor(target.instrumentCursor,
              static_cast<size_t>(categoryEntryCount(target, categoryPos)));
}

BankEdit renameEntry(Bank& target, size_t categoryPos, size_t entryPos, std::string_view name) {
  name = cutName(name);
  auto records = entryRecords(target, categoryPos);
  const int index = indexOf(records, entryPos);
  if (index < 0) return {false, 0, {}};
  const Record old = records[index];
  const std::vector<uint8_t> renamed = renamedRecord(target.image, old, 3, name);
  if (renamed.size() > old.size && !fits(target, renamed.size() - old.size)) {
    return {false, index, bankFullMessage};
  }
  eraseRecord(target.image, old);
  adjustCategory(target, categoryPos, -static_cast<long>(old.size), 0);
  records = entryRecords(target, categoryPos);
  const size_t newIndex =
      renameIndex(records, name, [&](const Record& r) { return entryName(target, r.pos); });
  insertAt(target.image, positionOf(records, newIndex, entriesEnd(target, categoryPos)), renamed);
  adjustCategory(target, categoryPos, static_cast<long>(renamed.size()), 0);
  target.instrumentCursor = static_cast<int>(newIndex);
  return {true, target.instrumentCursor, {}};
}

int findCategoryNamed(const Bank& source, std::string_view name) {
  for (int index = 0; size_t pos = findCategory(source, index); ++index) {
    if (categoryName(source, pos) == name) return index;
  }
  return -1;
}

std::string numberedName(std::string_view prefix, int number) {
  const std::string suffix = " " + std::to_string(number);
  const size_t room = bankNameCapacity > suffix.size() ? bankNameCapacity - suffix.size() : 0;
  std::string name(prefix.substr(0, room));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name + suffix;
}

std::string importedName(const Instrument& instrument, std::string_view blankPrefix, int place) {
  const std::string_view name = instrument.nameText();
  if (name.find_first_not_of(' ') != std::string_view::npos) return std::string(name);
  return numberedName(blankPrefix, place);
}

BankEdit importInstruments(Bank& target, int categoryIndex,
                           const std::vector<Instrument>& instruments,
                           std::string_view blankPrefix, const std::vector<int>& places) {
  // Built on a copy, which replaces the bank only when every instrument went in.
  Bank result = target;
  if (findCategory(result, categoryIndex) == 0) return {false, 0, {}};
  for (size_t i = 0; i < instruments.size(); ++i) {
    const Instrument& instrument = instruments[i];
    if (instrument.algorithm == midiAlgorithm) return {false, 0, bankMidiMessage};
    const int place = i < places.size() ? places[i] : static_cast<int>(i) + 1;
    const std::string text = importedName(instrument, blankPrefix, place);
    BankEdit edit;
    if (text != instrument.nameText()) {
      Instrument named;
      if (!copyInstrument(instrument, named)) return {false, 0, riffMemoryMessage};
      named.nameLength = static_cast<uint8_t>(text.size());
      std::copy(text.begin(), text.end(), named.name);
      edit = storeInstrument(result, findCategory(result, categoryIndex), named);
    } else {
      edit = storeInstrument(result, findCategory(result, categoryIndex), instrument);
    }
    if (!edit.ok) return {false, 0, edit.message};
  }
  result.categoryCursor = categoryIndex;
  result.instrumentCursor = 0;
  target = std::move(result);
  return {true, categoryIndex, {}};
}

BankEdit importInstrumentsNamed(Bank& target, std::string_view categoryName,
                                const std::vector<Instrument>& instruments,
                                std::string_view blankPrefix, const std::vector<int>& places) {
  Bank result = target;
  int index = findCategoryNamed(result, categoryName);
  if (index < 0) {
    const BankEdit made = addCategory(result, categoryName);
    if (!made.ok) return made;
    index = made.index;
  }
  const BankEdit edit = importInstruments(result, index, instruments, blankPrefix, places);
  if (edit.ok) target = std::move(result);
  return edit;
}

std::string nameForFile(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  std::string clean;
  for (const char c : name.substr(0, bankNameCapacity))
    clean.push_back(c >= 0x20 && c < 0x7F ? c : '_');
  const size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return "Imported";
  return clean.substr(first, clean.find_last_not_of(' ') + 1 - first);
}

bool loadEntry(const Bank& source, size_t entryPos, Instrument& target) {
  const std::string_view bytes = entryInstrumentBytes(source, entryPos);
  if (bytes.empty()) return false;
  ByteReader in = makeByteReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return unpackInstrumentInto(in, target, false, entryDrum(source, entryPos));
}

bool loadCategoryInstruments(const Bank& source, size_t categoryPos,
                             std::vector<Instrument>& instruments, int* failedIndex) {
  for (int index = 0; size_t entry = findEntry(source, categoryPos, index); ++index) {
    if (!loadEntry(source, entry, instruments.emplace_back())) {
      instruments.pop_back();
      if (failedIndex) *failedIndex = index;
      return false;
    }
  }
  return true;
}

bool isLibraryBankFile(const std::string& path) {
  // Only the magic is read: a bank is longer, which the read reports with its first bytes.
  std::vector<uint8_t> head;
  const ReadResult read = readRegularFile(path, head, bankMagic.size());
  return (read.ok() || read.status == ReadStatus::tooLarge) &&
         startsWithMagic(head.data(), head.size(), bankMagic);
}

namespace {
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Name order without regard to letter case, a run of digits by its value: ZAV2 before ZAV10.
bool shelfNameBefore(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      size_t aEnd = i, bEnd = j;
      while (aEnd < a.size() && isDigit(a[aEnd])) ++aEnd;
      while (bEnd < b.size() && isDigit(b[bEnd])) ++bEnd;
      while (i + 1 < aEnd && a[i] == '0') ++i;
      while (j + 1 < bEnd && b[j] == '0') ++j;
      const std::string_view aNumber = a.substr(i, aEnd - i), bNumber = b.substr(j, bEnd - j);
      if (aNumber.size() != bNumber.size()) return aNumber.size() < bNumber.size();
      if (aNumber != bNumber) return aNumber < bNumber;
      i = aEnd;
      j = bEnd;
      continue;
    }
    const int ca = std::toupper(static_cast<unsigned char>(a[i]));
    const int cb = std::toupper(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;
}

bool hasBankExtension(std::string_view name) {
  return name.size() > 4 && name[0] != '.' && hasExtension(name, ".BNK");
}
}  // namespace

std::vector<std::string> libraryShelves(const std::string& firstShelf) {
  namespace fs = std::filesystem;
  const fs::path first(firstShelf);
  const fs::path folder = first.parent_path();
  std::vector<std::string> others;
  std::error_code error;
  for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name == first.filename().string() || !hasBankExtension(name)) continue;
    const std::string path = (folder / name).string();
    if (isLibraryBankFile(path)) others.push_back(name);
  }
  std::sort(others.begin(), others.end(), shelfNameBefore);
  std::vector<std::string> shelves{firstShelf};
  for (const std::string& name : others) shelves.push_back((folder / name).string());
  return shelves;
}

std::string newShelfPath(const std::string& firstShelf, const std::vector<std::string>& taken) {
  namespace fs = std::filesystem;
  const fs::path first(firstShelf);
  const std::string stem = first.stem().string();
  const std::string extension = first.extension().string();
  for (int number = 2; number <= maxShelfNumber; ++number) {
    const std::string path =
        (first.parent_path() / (stem + std::to_string(number) + extension)).string();
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) continue;
    if (error && error != std::errc::no_such_file_or_directory) continue;
    if (std::find(taken.begin(), taken.end(), path) != taken.end()) continue;
    return path;
  }
  return {};
}

std::string_view writeBankOnce(const Bank& source, const std::string& path, std::string* reason) {
  AtomicFileWriter writer;
  if (!writer.open(path)) {
    if (reason) *reason = writer.failureReason();
    return bankOpenRetryQuestion;
  }
  bool written = true;
  for (size_t pos = 0; written && pos < source.image.size(); pos += writePieceBytes) {
    written = writer.write(source.image.data() + pos,
                           std::min(writePieceBytes, source.image.size() - pos));
  }
  if (written && writer.commit()) return {};
  if (reason) *reason = writer.failureReason();
  writer.discard();
  return bankWriteRetryQuestion;
}

bool writeBank(const Bank& source, const std::string& path, const BankRetryQuestion& askRetry,
               std::string* reason) {
  for (;;) {
    const std::string_view retry = writeBankOnce(source, path, reason);
    if (retry.empty()) return true;
    if (!askRetry || !askRetry(retry)) return false;
  }
}
