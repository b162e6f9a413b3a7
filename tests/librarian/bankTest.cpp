// The instrument bank image: validation rules, sort orders, the size limit, and file round trips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/atomicFile.h"
#include "librarian/bank.h"
#include "tests/librarian/bankTestUtil.h"
#include "tests/tune/tuneTestUtil.h"
#include "tune/packing.h"

namespace {
using tunetest::bytes;

Instrument named(std::string_view name, uint8_t algorithm = 4) {
  Instrument instrument;
  instrument.nameLength = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), instrument.name);
  instrument.algorithm = algorithm;
  instrument.operators[0].volume = 40;
  return instrument;
}

std::vector<std::string> categoryNames(const Bank& source) {
  std::vector<std::string> names;
  for (int i = 0; size_t pos = findCategory(source, i); ++i)
    names.emplace_back(categoryName(source, pos));
  return names;
}

std::vector<std::string> entryNames(const Bank& source, size_t categoryPos) {
  std::vector<std::string> names;
  for (int i = 0; size_t pos = findEntry(source, categoryPos, i); ++i)
    names.emplace_back(entryName(source, pos));
  return names;
}

// Bass (two entries, one with a riff), Lead (one entry), Pads (empty).
Bank sampleBank() {
  Bank result;
  makeEmptyBank(result);
  addCategory(result, "Lead");
  addCategory(result, "Bass");
  addCategory(result, "Pads");
  storeInstrument(result, findCategory(result, 0), named("Slap"));
  Instrument withRiff = named("Deep");
  ensureInstrumentRiff(withRiff);
  withRiff.riff->at(0, 0).noteOctave = 0x31;
  storeInstrument(result, findCategory(result, 0), withRiff);
  storeInstrument(result, findCategory(result, 1), named("Saw"));
  return result;
}

TEST(Bank, BuildsASortedValidImage) {
  const Bank sample = sampleBank();
  const BankValidation validation = validateBank(sample);
  EXPECT_TRUE(validation.valid);
  EXPECT_EQ(validation.categoryCount, 3);
  EXPECT_EQ(categoryNames(sample), (std::vector<std::string>{"Bass", "Lead", "Pads"}));
  const size_t bass = findCategory(sample, 0);
  EXPECT_EQ(entryNames(sample, bass), (std::vector<std::string>{"Deep", "Slap"}));
  EXPECT_EQ(categoryEntryCount(sample, bass), 2);
  EXPECT_EQ(findCategory(sample, 3), 0u);
  EXPECT_EQ(findEntry(sample, bass, 2), 0u);
  EXPECT_EQ(findEntry(sample, findCategory(sample, 2), 0), 0u);
  // The first category sits right after the magic: size, count, name, then its entries.
  EXPECT_EQ(std::vector<uint8_t>(sample.image.begin() + 12, sample.image.begin() + 21),
            bytes({78, 0, 2, 0, 4, 'B', 'a', 's', 's'}));
  // 9 bytes of header and name, Deep with a 3-byte riff (3 + 5 + 24 + 2 + 3), Slap (3 + 5 + 24).
  EXPECT_EQ(findEntry(sample, bass, 1) - findEntry(sample, bass, 0), 37u);

  Instrument loaded;
  ASSERT_TRUE(loadEntry(sample, findEntry(sample, bass, 0), loaded));
  EXPECT_EQ(loaded.nameText(), "Deep");
  ASSERT_TRUE(loaded.riff);
  EXPECT_EQ(loaded.riff->at(0, 0).noteOctave, 0x31);
  ASSERT_TRUE(loadEntry(sample, findEntry(sample, bass, 1), loaded));
  EXPECT_EQ(loaded.nameText(), "Slap");
  EXPECT_FALSE(loaded.riff);
  EXPECT_EQ(loaded.algorithm, 4);
}

TEST(Bank, ValidationRules) {
  const Bank sample = sampleBank();
  const size_t bass = findCategory(sample, 0);
  const size_t firstEntry = findEntry(sample, bass, 0);
  const size_t secondEntry = findEntry(sample, bass, 1);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool valid;
  };
  const Case cases[] = {
      {"untouched", [](auto&) {}, true},
      {"magic alone", [](auto& i) { i.resize(12); }, true},
      {"magic plus one byte", [](auto& i) { i.resize(13); }, false},
      {"fewer than 12 bytes", [](auto& i) { i.resize(11); }, false},
      {"wrong magic", [](auto& i) { i[11] = '2'; }, false},
      {"one byte left after the last category", [](auto& i) { i.push_back(0); }, false},
      {"two bytes of an empty category",
       [](auto& i) {
         i.push_back(0);
         i.push_back(0);
       },
       false},
      {"category size below 5",
       [&](auto& i) {
         i[bass] = 4;
         i[bass + 1] = 0;
       },
       false},
      {"category size past the end", [&](auto& i) { i[bass + 1] = 0xFF; }, false},
      {"category name longer than its record",
       [&](auto& i) {
         i.resize(12);
         const auto record = bytes({7, 0, 0, 0, 3, 'a', 'b'});
         i.insert(i.end(), record.begin(), record.end());
       },
       false},
      {"category name outside 0x20-0x7E", [&](auto& i) { i[bass + 5] = 0x7F; }, false},
      {"category entry count 3 for 2 entries", [&](auto& i) { i[bass + 2] = 3; }, false},
      {"entry kind 3", [&](auto& i) { i[firstEntry + 2] = 3; }, false},
      {"entry kind 2 (a drum) without its drum kind", [&](auto& i) { i[secondEntry + 2] = 2; },
       false},
      {"entry size below 2",
       [&](auto& i) {
         i[secondEntry] = 1;
         i[secondEntry + 1] = 0;
       },
       false},
      {"entry size 3",
       [&](auto& i) {
         // The category's second entry replaced by three entries of 3 bytes and the rest.
         i[secondEntry] = 3;
         i[secondEntry + 1] = 0;
       },
       false},
      {"entry past its category", [&](auto& i) { i[secondEntry] = 0xF0; }, false},
      {"entry name longer than the entry", [&](auto& i) { i[secondEntry + 3] = 200; }, false},
      {"riff length that disagrees", [&](auto& i) { i[firstEntry + 4 + 4 + 24] ^= 1; }, false},
      {"riff bit without a riff", [&](auto& i) { i[secondEntry + 4 + 4] |= 0x80; }, false},
      {"riff bit cleared on an entry with a riff", [&](auto& i) { i[firstEntry + 4 + 4] &= 0x7F; },
       false},
  };
  for (const Case& c : cases) {
    Bank damaged = sample;
    c.damage(damaged.image);
    EXPECT_EQ(validateBank(damaged).valid, c.valid) << c.what;
  }
}

TEST(Bank, MidiEntriesAreRefusedAndCorrupt) {
  Bank target;
  makeEmptyBank(target);
  addCategory(target, "Keys");
  const size_t keys = findCategory(target, 0);
  EXPECT_FALSE(storeInstrument(target, keys, named("Midi", midiAlgorithm)).ok);
  // Written by hand, a MIDI entry holds 7 bytes after its name.
  std::vector<uint8_t> entry = {0, 0, 1};
  packInstrument(named("Midi", midiAlgorithm), entry);
  entry[0] = static_cast<uint8_t>(entry.size());
  target.image.insert(target.image.end(), entry.begin(), entry.end());
  target.image[keys] = static_cast<uint8_t>(target.image[keys] + entry.size());
  target.image[keys + 2] = 1;
  EXPECT_EQ(entry.size(), 3u + 1 + 4 + 7);
  EXPECT_FALSE(validateBank(target).valid);
}

TEST(Bank, DrumEntriesCarryTheirKind) {
  Bank target;
  makeEmptyBank(target);
  addCategory(target, "Kit");
  const size_t kit = findCategory(target, 0);
  Instrument snare = named("Snare", 0);
  snare.drum = drumSnare;
  Instrument kick = named("Kick", 1);
  kick.drum = drumBass;
  ASSERT_TRUE(ensureInstrumentRiff(kick));
  kick.riff->at(0, 0) = {0x31, 0, 2, 40};
  ASSERT_TRUE(storeInstrument(target, kit, snare).ok);
  ASSERT_TRUE(storeInstrument(target, kit, kick).ok);
  ASSERT_TRUE(storeInstrument(target, kit, named("Voice", 0)).ok);
  EXPECT_TRUE(validateBank(target).valid);
  // Kind 2, the packed instrument as a voice's entry holds it, and the drum kind last.
  const size_t snareEntry = findEntry(target, kit, 1);
  std::vector<uint8_t> expected = {0, 0, 2};
  packInstrument(snare, expected);
  expected.push_back(drumSnare);
  expected[0] = static_cast<uint8_t>(expected.size());
  EXPECT_EQ(std::vector<uint8_t>(target.image.begin() + static_cast<long>(snareEntry),
                                 target.image.begin() + static_cast<long>(snareEntry) +
                                     static_cast<long>(expected.size())),
            expected);
  EXPECT_EQ(entryInstrumentBytes(target, snareEntry).size(), expected.size() - 4);
  const DrumKind kinds[] = {drumBass, drumSnare, drumNone};
  for (int e = 0; e < 3; ++e) {
    const size_t entry = findEntry(target, kit, e);
    EXPECT_EQ(entryDrum(target, entry), kinds[e]) << e;
    Instrument loaded;
    loaded.drum = drumTom;
    ASSERT_TRUE(loadEntry(target, entry, loaded)) << e;
    EXPECT_EQ(loaded.drum, kinds[e]) << e;
  }
  Instrument loaded;
  ASSERT_TRUE(loadEntry(target, findEntry(target, kit, 0), loaded));
  ASSERT_TRUE(loaded.riff);
  EXPECT_EQ(loaded.riff->at(0, 0).effect, 2);
  // A rename keeps the drum.
  ASSERT_TRUE(renameEntry(target, kit, findEntry(target, kit, 1), "A much longer snare").ok);
  EXPECT_TRUE(validateBank(target).valid);
  EXPECT_EQ(entryDrum(target, findEntry(target, kit, 0)), drumSnare);
  // Damage: a drum kind out of range, or a voice's entry with a byte too many.
  const size_t kickEntry = findEntry(target, kit, 1);
  const size_t kickEnd = kickEntry + target.image[kickEntry];
  for (const int kind : {0, 6}) {
    Bank damaged = target;
    damaged.image[kickEnd - 1] = static_cast<uint8_t>(kind);
    EXPECT_FALSE(validateBank(damaged).valid) << kind;
  }
  Bank damaged = target;
  damaged.image[kickEntry + 2] = 1;
  EXPECT_FALSE(validateBank(damaged).valid);
}

TEST(Bank, InsertAndRenameSortRules) {
  Bank target;
  makeEmptyBank(target);
  addCategory(target, "ABC");
  EXPECT_EQ(addCategory(target, "AB").index, 0);  // AB goes before an existing ABC
  EXPECT_EQ(categoryNames(target), (std::vector<std::string>{"AB", "ABC"}));
  makeEmptyBank(target);
  addCategory(target, "AB");
  EXPECT_EQ(addCategory(target, "ABC").index, 0);  // and ABC before an existing AB
  EXPECT_EQ(categoryNames(target), (std::vector<std::string>{"ABC", "AB"}));
  addCategory(target, "Zz");
  addCategory(target, "a");  // byte order: lower case after upper case
  EXPECT_EQ(categoryNames(target), (std::vector<std::string>{"ABC", "AB", "Zz", "a"}));
  EXPECT_EQ(target.categoryCursor, 3);

  // A record renamed to ABC goes after an existing AB.
  makeEmptyBank(target);
  addCategory(target, "AB");
  addCategory(target, "X");
  const BankEdit renamed = renameCategory(target, findCategory(target, 1), "ABC");
  EXPECT_TRUE(renamed.ok);
  EXPECT_EQ(renamed.index, 1);
  EXPECT_EQ(categoryNames(target), (std::vector<std::string>{"AB", "ABC"}));
  EXPECT_EQ(renameCategory(target, findCategory(target, 0), "B").index, 1);
  EXPECT_EQ(categoryNames(target), (std::vector<std::string>{"ABC", "B"}));
  EXPECT_TRUE(validateBank(target).valid);

  // Entries follow the same two rules inside their category.
  addCategory(target, "C");
  const auto cat = [&] { return findCategory(target, 2); };
  storeInstrument(target, cat(), named("AB"));
  EXPECT_EQ(storeInstrument(target, cat(), named("ABC")).index, 0);
  storeInstrument(target, cat(), named("M"));
  EXPECT_EQ(entryNames(target, cat()), (std::vector<std::string>{"ABC", "AB", "M"}));
  EXPECT_EQ(renameEntry(target, cat(), findEntry(target, cat(), 0), "ABC").index, 1);
  EXPECT_EQ(entryNames(target, cat()), (std::vector<std::string>{"AB", "ABC", "M"}));
  EXPECT_EQ(target.instrumentCursor, 1);
  EXPECT_TRUE(validateBank(target).valid);
}

TEST(Bank, RenameResizesEntryAndCategory) {
  Bank target = sampleBank();
  const size_t bass = findCategory(target, 0);
  const size_t slap = findEntry(target, bass, 1);
  const size_t oldImage = target.image.size();
  const uint16_t oldCategory =
      static_cast<uint16_t>(target.image[bass] | target.image[bass + 1] << 8);
  const uint16_t oldEntry = static_cast<uint16_t>(target.image[slap] | target.image[slap + 1] << 8);
  ASSERT_TRUE(renameEntry(target, bass, slap, "Slap Bass Long").ok);
  const size_t moved = findEntry(target, bass, 1);
  EXPECT_EQ(entryName(target, moved), "Slap Bass Long");
  EXPECT_EQ(target.image.size(), oldImage + 10);
  EXPECT_EQ(target.image[bass] | target.image[bass + 1] << 8, oldCategory + 10);
  EXPECT_EQ(target.image[moved] | target.image[moved + 1] << 8, oldEntry + 10);
  EXPECT_TRUE(validateBank(target).valid);
  Instrument loaded;
  ASSERT_TRUE(loadEntry(target, moved, loaded));
  EXPECT_EQ(loaded.nameText(), "Slap Bass Long");
  EXPECT_EQ(loaded.operators[0].volume, 40);

  ASSERT_TRUE(renameCategory(target, bass, "Z").ok);  // shorter, and moves last
  EXPECT_EQ(categoryNames(target), (std::vector<std::string>{"Lead", "Pads", "Z"}));
  EXPECT_EQ(entryNames(target, findCategory(target, 2)),
            (std::vector<std::string>{"Deep", "Slap Bass Long"}));
  EXPECT_TRUE(validateBank(target).valid);
}

TEST(Bank, DeletesMoveTheCursors) {
  Bank target = sampleBank();
  target.categoryCursor = 2;
  deleteCategory(target, findCategory(target, 2));
  EXPECT_EQ(target.categoryCursor, 1);
  EXPECT_EQ(categoryNames(target), (std::vector<std::string>{"Bass", "Lead"}));
  const size_t bass = findCategory(target, 0);
  target.instrumentCursor = 1;
  deleteEntry(target, bass, findEntry(target, bass, 1));
  EXPECT_EQ(target.instrumentCursor, 0);
  EXPECT_EQ(entryNames(target, bass), (std::vector<std::string>{"Deep"}));
  deleteEntry(target, bass, findEntry(target, bass, 0));
  EXPECT_EQ(categoryEntryCount(target, bass), 0);
  EXPECT_TRUE(validateBank(target).valid);
  deleteCategory(target, findCategory(target, 1));
  deleteCategory(target, findCategory(target, 0));
  EXPECT_EQ(target.categoryCursor, 0);
  EXPECT_EQ(target.image.size(), 12u);
  EXPECT_TRUE(validateBank(target).valid);
}

TEST(Bank, RefusesToGrowPast65535Bytes) {
  Bank target;
  makeEmptyBank(target);
  // One category padded to a 65530-byte image by entries with riffs.
  addCategory(target, "Big");
  Instrument filler = named("F");
  ensureInstrumentRiff(filler);
  for (auto& item : filler.riff->items) item = {0x31, 1, 2, 3};
  while (target.image.size() + 3000 < maxBankBytes)
    storeInstrument(target, findCategory(target, 0), filler);
  ASSERT_TRUE(validateBank(target).valid);
  // Then categories up to exactly 65530 bytes.
  while (65530 - target.image.size() >= 29 + 5) addCategory(target, std::string(24, 'z'));
  size_t missing = 65530 - target.image.size();
  if (missing > 29) {
    addCategory(target, std::string(missing - 10, 'y'));
    missing = 5;
  }
  addCategory(target, std::string(missing - 5, 'y'));
  ASSERT_EQ(target.image.size(), 65530u);
  ASSERT_TRUE(validateBank(target).valid);

  const auto before = target.image;
  const BankEdit refused = addCategory(target, "q");  // needs 6
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "** ERROR: No more space left in instrument bank **");
  EXPECT_EQ(target.image, before);
  EXPECT_EQ(storeInstrument(target, findCategory(target, 0), named("x")).message, bankFullMessage);
  EXPECT_EQ(renameCategory(target, findCategory(target, 0), "A much longer name").message,
            bankFullMessage);
  EXPECT_EQ(target.image, before);
  EXPECT_TRUE(addCategory(target, "").ok);  // 5 bytes still fit
  EXPECT_EQ(target.image.size(), 65535u);
}

TEST(Bank, FileRoundTripAndWriteFailures) {
  const auto dir = std::filesystem::temp_directory_path() / ("zavBank" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ZAV.BNK").string();
  Bank target;
  EXPECT_EQ(readBank(target, path).status, ReadStatus::missing);
  const Bank sample = sampleBank();
  int questions = 0;
  EXPECT_TRUE(writeBank(sample, path, [&](std::string_view) { return ++questions, false; }));
  EXPECT_EQ(questions, 0);
  ASSERT_TRUE(readBank(target, path).ok());
  EXPECT_EQ(target.image, sample.image);

  std::vector<std::string_view> asked;
  const std::string badPath = (dir / "missing" / "ZAV.BNK").string();
  EXPECT_FALSE(writeBank(sample, badPath, [&](std::string_view question) {
    asked.push_back(question);
    return asked.size() < 2;  // retry once, then give up
  }));
  EXPECT_EQ(asked, (std::vector<std::string_view>(
                       2, "** ERROR: Could not write instrument bank, retry [y/n]? **")));
  ASSERT_TRUE(readBank(target, path).ok());
  EXPECT_EQ(target.image, sample.image);
  std::filesystem::remove_all(dir);
}

TEST(Bank, ABankLongerThanTheLimitIsNeverTakenInPart) {
  // A valid bank of exactly 65535 bytes, then the same with bytes after it: the first 65535 bytes
  // of the longer file would validate, and a save would then drop the rest for good.
  const Bank full = banktest::bankFilledToTheLimit();
  ASSERT_EQ(full.image.size(), maxBankBytes);
  ASSERT_TRUE(validateBank(full).valid);
  const auto dir = std::filesystem::temp_directory_path() / ("zavBankCut" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ZAV.BNK").string();
  const std::vector<uint8_t> longer = banktest::bankPastTheLimit();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(longer.data()), static_cast<std::streamsize>(longer.size()));
  Bank target;
  EXPECT_EQ(readBank(target, path).status, ReadStatus::tooLarge);
  EXPECT_FALSE(validateBank(target).valid);
  EXPECT_FALSE(setBankImage(target, longer.data(), longer.size()));
  EXPECT_FALSE(validateBank(target).valid);
  EXPECT_TRUE(setBankImage(target, full.image.data(), full.image.size()));
  EXPECT_TRUE(validateBank(target).valid);
  // Folders and pipes are errors, not a missing bank that could be made anew.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  EXPECT_EQ(readBank(target, path).status, ReadStatus::notRegular);
  std::filesystem::remove_all(dir);
}

TEST(Bank, LoadEntryFailureKeepsTheInstrument) {
  Bank damaged = sampleBank();
  const size_t bass = findCategory(damaged, 0);
  const size_t deep = findEntry(damaged, bass, 0);
  // The riff's packed data is not validated; spoil its first line byte.
  damaged.image[deep + 4 + 4 + 24 + 2] = 0x40;
  ASSERT_TRUE(validateBank(damaged).valid);
  Instrument target = named("Keep");
  EXPECT_FALSE(loadEntry(damaged, deep, target));
  EXPECT_EQ(target.nameText(), "Keep");
  EXPECT_FALSE(target.riff);
}
}  // namespace

namespace {
// An installed program (bin/zav) finds the presets in share/zav beside bin; a program in the build
// tree finds them in share/zav inside its own folder; the installed place is looked at first.
TEST(Bank, StartingBankTakesTheFirstValidPresetBank) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("zavPresetLookup" + std::to_string(getpid()));
  const std::filesystem::path program = root / "bin";
  const std::vector<std::string> paths = presetBankPaths(program.string());
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], (root / "share" / "zav" / "presets.bnk").string());
  EXPECT_EQ(paths[1], (program / "share" / "zav" / "presets.bnk").string());

  auto bankWith = [](std::string_view category) {
    Bank result;
    makeEmptyBank(result);
    addCategory(result, category);
    return result;
  };
  struct Case {
    const char* installed;  // category of the bank there; "" none, "!" damaged
    const char* buildTree;
    const char* expected;   // "" for an empty bank
  };
  const Case cases[] = {
      {"", "", ""},           {"Keys", "", "Keys"},     {"", "Bass", "Bass"},
      {"Keys", "Bass", "Keys"}, {"!", "Bass", "Bass"},  {"!", "!", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root);
    const char* contents[2] = {c.installed, c.buildTree};
    for (int k = 0; k < 2; ++k) {
      if (*contents[k] == 0) continue;
      std::filesystem::create_directories(std::filesystem::path(paths[k]).parent_path());
      const Bank preset = bankWith(contents[k]);
      const std::vector<uint8_t> image =
          *contents[k] == '!' ? bytes({'Z', 'A', 'V'}) : preset.image;
      ASSERT_TRUE(writeFileAtomically(paths[k], image.data(), image.size()));
    }
    Bank result;
    const bool found = makeStartingBank(result, program.string());
    EXPECT_EQ(found, *c.expected != 0) << c.installed << "/" << c.buildTree;
    EXPECT_EQ(categoryNames(result), *c.expected ? std::vector<std::string>{c.expected}
                                                 : std::vector<std::string>{})
        << c.installed << "/" << c.buildTree;
  }
  std::filesystem::remove_all(root);
}
}  // namespace

namespace {
namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::vector<uint8_t>& image) {
  ASSERT_TRUE(writeFileAtomically(path.string(), image.data(), image.size()));
}

// The shelves of a library are its first bank file and the banks of the same form beside it:
// files of other forms that share the extension, hidden names and folders are none.
TEST(Bank, ShelvesAreTheOwnBanksOfTheFolderInNameOrder) {
  const fs::path dir = fs::temp_directory_path() / ("zavShelves" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<uint8_t> own = sampleBank().image;
  // An AdLib bank: version 1.0, then its signature.
  const std::vector<uint8_t> adlib = bytes({1, 0, 'A', 'D', 'L', 'I', 'B', '-', 0, 0, 0, 0, 0, 0});
  for (const char* name : {"ZAV2.BNK", "ZAV10.BNK", "zav3.bnk", "Drums.Bnk", ".hidden.BNK"})
    writeBytes(dir / name, own);
  writeBytes(dir / "ADLIB.BNK", adlib);
  writeBytes(dir / "CUT.BNK", bytes({'Z', 'A', 'V', ' ', 'B'}));
  writeBytes(dir / "ZAV.INS", own);
  fs::create_directories(dir / "FOLDER.BNK");
  const std::string first = (dir / "ZAV.BNK").string();

  EXPECT_TRUE(isLibraryBankFile((dir / "ZAV2.BNK").string()));
  EXPECT_FALSE(isLibraryBankFile((dir / "ADLIB.BNK").string()));
  EXPECT_FALSE(isLibraryBankFile((dir / "CUT.BNK").string()));
  EXPECT_FALSE(isLibraryBankFile((dir / "FOLDER.BNK").string()));
  EXPECT_FALSE(isLibraryBankFile((dir / "MISSING.BNK").string()));

  // The first shelf leads whether it is there yet or not; numbers go by their value.
  const std::vector<std::string> expected = {
      first, (dir / "Drums.Bnk").string(), (dir / "ZAV2.BNK").string(), (dir / "zav3.bnk").string(),
      (dir / "ZAV10.BNK").string()};
  EXPECT_EQ(libraryShelves(first), expected);
  writeBytes(first, own);
  EXPECT_EQ(libraryShelves(first), expected);

  // A new shelf takes the first free number: names taken on disk (a dangling link too) or by a
  // shelf not written yet are passed over.
  EXPECT_EQ(newShelfPath(first), (dir / "ZAV3.BNK").string());
  EXPECT_EQ(newShelfPath(first, {(dir / "ZAV3.BNK").string()}), (dir / "ZAV4.BNK").string());
  fs::create_symlink(dir / "nowhere", dir / "ZAV3.BNK");
  EXPECT_EQ(newShelfPath(first), (dir / "ZAV4.BNK").string());
  // The working folder's bank, named without a folder, keeps its shelves without one too.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  EXPECT_EQ(libraryShelves("ZAV.BNK"), (std::vector<std::string>{"ZAV.BNK", "Drums.Bnk", "ZAV2.BNK",
                                                                 "zav3.bnk", "ZAV10.BNK"}));
  EXPECT_EQ(newShelfPath("ZAV.BNK"), "ZAV4.BNK");
  fs::current_path(before);
  fs::remove_all(dir);
}

TEST(Bank, CategoryInstrumentsLoadInOrderOrNamesTheOneThatFails) {
  Bank source = sampleBank();
  const size_t bass = findCategory(source, 0);
  std::vector<Instrument> loaded;
  ASSERT_TRUE(loadCategoryInstruments(source, bass, loaded));
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].nameText(), entryName(source, findEntry(source, bass, 0)));
  EXPECT_EQ(loaded[1].nameText(), entryName(source, findEntry(source, bass, 1)));
  // The riff of the first entry spoiled: the failure names its index.
  source.image[findEntry(source, bass, 0) + 4 + 4 + 24 + 2] = 0x40;
  loaded.clear();
  int failed = -1;
  EXPECT_FALSE(loadCategoryInstruments(source, bass, loaded, &failed));
  EXPECT_EQ(failed, 0);
}
}  // namespace
