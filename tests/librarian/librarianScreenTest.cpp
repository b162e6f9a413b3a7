// The librarian screen with keys from a script: opening a missing or damaged bank, browsing with
// the preview and its restore, ENTER, storing, the category commands, the lists, the write back
// that never damages the bank on disk, and the copy of unsaved changes that a tracker ended
// without the exit question keeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "screen/listRows.h"
#include "app/recovery.h"
#include "app/instrumentFileCommands.h"
#include "screen/instrumentTake.h"
#include "editors/instrumentEditor.h"
#include "editors/patternCommands.h"
#include "librarian/bank.h"
#include "librarian/librarianScreen.h"
#include "tests/librarian/bankTestUtil.h"
#include "tests/editors/editorTestUtil.h"
#include "tests/tune/foreignFixtures.h"
#include "tests/tune/tuneTestUtil.h"
#include "tune/riffViews.h"
#include "tune/tuneFile.h"

namespace {

using namespace editortest;
namespace fs = std::filesystem;

Instrument namedInstrument(std::string_view name, int algorithm, uint8_t attack) {
  Instrument instrument;
  setStartSound(instrument);
  instrument.nameLength = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), instrument.name);
  instrument.algorithm = static_cast<uint8_t>(algorithm);
  instrument.operators[0].attack = attack;
  return instrument;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const fs::path& path) {
  std::vector<uint8_t> bytes;
  readRegularFile(path.string(), bytes, 1 << 20);
  return bytes;
}

class Librarian : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    input.source.pollInput = nextScriptedKey;
    dir = fs::temp_directory_path() / ("zavLibrarian" + std::to_string(getpid()));
    fs::create_directories(dir);
    librarian.bankPath = (dir / "ZAV.BNK").string();
    // A program folder of the test's own: no preset bank unless a test puts one there.
    librarian.programDirectory = (dir / "bin").string();
    librarian.categoryCursor = 0;
    librarian.entryCursor = 0;
    // The tune's instrument 1: named "Mine", with a riff.
    Instrument& own = tune.instrument(1);
    own.nameLength = 4;
    std::copy_n("Mine", 4, own.name);
    ensureInstrumentRiff(own);
    own.riff->at(0, 0).effect = 3;
  }
  void TearDown() override {
    fs::remove_all(dir);
    librarian.bankPath = std::string(bankFileName);
    librarian.programDirectory.clear();
    EditorFixture::TearDown();
  }

  // Category "Bass" with "Deep" (riff) and "Acid" (four operators), and an empty "Pads".
  void writeSampleBank() {
    Bank sample;
    makeEmptyBank(sample);
    addCategory(sample, "Pads");
    addCategory(sample, "Bass");
    Instrument deep = namedInstrument("Deep", 0, 1);
    ensureInstrumentRiff(deep);
    deep.riff->at(5, 0).effect = 8;
    storeInstrument(sample, findCategory(sample, 0), deep);
    storeInstrument(sample, findCategory(sample, 0), namedInstrument("Acid", 5, 2));
    ASSERT_TRUE(writeBank(sample, librarian.bankPath, nullptr));
  }

  void run(std::initializer_list<KeyCode> script) {
    keys(script);
    openInstrumentLibrary(0);
  }

  Bank bankOnDisk() {
    Bank onDisk;
    readBank(onDisk, librarian.bankPath);
    return onDisk;
  }

  fs::path dir;
};

TEST_F(Librarian, MissingBankIsCreatedOnlyWhenWanted) {
  run({charKey('x'), charKey('n')});
  EXPECT_TRUE(sawPrompt("No instrument bank found, create [y/n]?"));
  EXPECT_FALSE(fs::exists(librarian.bankPath));
  run({charKey('y'), escKey});  // an empty bank, left without changes: nothing to write
  EXPECT_FALSE(fs::exists(librarian.bankPath));
  run({charKey('Y'), charKey('n'), charKey('B'), charKey('a'), enterKey, escKey, charKey('y')});
  const Bank onDisk = bankOnDisk();
  ASSERT_TRUE(validateBank(onDisk).valid);
  EXPECT_EQ(categoryName(onDisk, findCategory(onDisk, 0)), "Ba");
}

TEST_F(Librarian, NewBankStartsWithThePresetsFoundBesideTheProgram) {
  // The preset bank where an installed program finds it: share/zav beside its bin folder.
  Bank presets;
  makeEmptyBank(presets);
  addCategory(presets, "Keys");
  storeInstrument(presets, findCategory(presets, 0), namedInstrument("Piano", 4, 15));
  fs::create_directories(dir / "share" / "zav");
  const std::string presetPath = (dir / "share" / "zav" / "presets.bnk").string();
  ASSERT_TRUE(writeBank(presets, presetPath, nullptr));

  // Creating shows the presets; leaving offers to keep them, and "n" writes nothing.
  run({charKey('y'), rightKey, enterKey, charKey(' '), escKey, charKey('n')});
  EXPECT_EQ(tune.instrument(1).nameText(), "Piano");
  EXPECT_TRUE(sawPrompt(keepChangesQuestion));
  EXPECT_FALSE(fs::exists(librarian.bankPath));
  // Kept, with a category added: the working folder's bank holds both, the presets stay as they
  // were, and the next visit opens it without a question.
  run({charKey('y'), charKey('n'), charKey('M'), charKey('y'), enterKey, escKey, charKey('y')});
  const Bank onDisk = bankOnDisk();
  ASSERT_TRUE(validateBank(onDisk).valid);
  ASSERT_EQ(validateBank(onDisk).categoryCount, 2);
  EXPECT_EQ(categoryName(onDisk, findCategory(onDisk, 0)), "Keys");
  EXPECT_EQ(entryName(onDisk, findEntry(onDisk, findCategory(onDisk, 0), 0)), "Piano");
  EXPECT_EQ(categoryName(onDisk, findCategory(onDisk, 1)), "My");
  EXPECT_EQ(readFile(presetPath), presets.image);
  promptsSeen.clear();
  run({escKey});
  EXPECT_FALSE(sawPrompt(bankCreateQuestion));

  // A damaged preset bank is passed over: the new bank is empty, as without presets.
  fs::remove(librarian.bankPath);
  const auto damaged = tunetest::bytesOf("ZAV BANK V01x");
  std::ofstream(presetPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(damaged.data()),
             static_cast<std::streamsize>(damaged.size()));
  run({charKey('y'), charKey('n'), charKey('A'), enterKey, escKey, charKey('y')});
  const Bank fresh = bankOnDisk();
  ASSERT_EQ(validateBank(fresh).categoryCount, 1);
  EXPECT_EQ(categoryName(fresh, findCategory(fresh, 0)), "A");
}

TEST_F(Librarian, CorruptedBankIsLeftUntouched) {
  const auto damaged = tunetest::bytesOf("ZAV BANK V01x");
  std::ofstream(librarian.bankPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(damaged.data()),
             static_cast<std::streamsize>(damaged.size()));
  run({charKey(' ')});
  EXPECT_TRUE(sawPrompt("** ERROR: Instrument bank is corrupted. Please revert to a backup. **"));
  EXPECT_EQ(readFile(librarian.bankPath), damaged);
}

// Only a bank that is not there may be made anew: a bank that cannot be read is an error that
// leaves it alone, and is never replaced by an empty one.
TEST_F(Librarian, BankThatCannotBeReadIsNeverOfferedForCreation) {
  const std::vector<uint8_t> tooLong = banktest::bankPastTheLimit();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string message;
  };
  const std::string readError(bankReadErrorMessage);
  const Case cases[] = {
      {"folder", [&] { fs::create_directories(librarian.bankPath); }, readError + " (is a folder)"},
      {"named pipe", [&] { ASSERT_EQ(mkfifo(librarian.bankPath.c_str(), 0644), 0); },
       readError + " (not a regular file)"},
      {"longer than a bank can be",
       [&] {
         std::ofstream(librarian.bankPath, std::ios::binary)
             .write(reinterpret_cast<const char*>(tooLong.data()),
                    static_cast<std::streamsize>(tooLong.size()));
       },
       std::string(bankCorruptedMessage)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(librarian.bankPath);
    c.make();
    // A "y" would create an empty bank if the question came; an edit and a yes would write it.
    run({charKey('y'), charKey('n'), charKey('B'), enterKey, escKey, charKey('y'), escKey});
    scriptedKeys.clear();  // the keys past the acknowledgement go nowhere
    EXPECT_TRUE(sawPrompt(c.message));
    EXPECT_FALSE(sawPrompt(bankCreateQuestion));
    if (c.what == std::string("longer than a bank can be")) {
      EXPECT_EQ(readFile(librarian.bankPath), tooLong);
    } else {
      EXPECT_FALSE(fs::is_regular_file(librarian.bankPath));
    }
  }
}

TEST_F(Librarian, BrowsingPlaysEntriesAndEveryWayOutRestoresTheTunesInstrument) {
  writeSampleBank();
  struct Way {
    std::vector<KeyCode> keys;
    const char* what;
  };
  const Way ways[] = {{{leftKey, escKey}, "Left"}, {{escKey}, "Esc"}, {{ctrlI}, "Ctrl-I"}};
  for (const Way& way : ways) {
    keys({rightKey, downKey});
    scriptedKeys.insert(scriptedKeys.end(), way.keys.begin(), way.keys.end());
    openInstrumentLibrary(0);
    const Instrument& own = tune.instrument(1);
    EXPECT_EQ(own.nameText(), "Mine") << way.what;
    ASSERT_TRUE(own.riff) << way.what;
    EXPECT_EQ(own.riff->at(0, 0).effect, 3) << way.what;
    EXPECT_EQ(own.riff->at(5, 0).effect, 0) << way.what;
  }

  // "[" gives the previewed instrument back before it selects the one before.
  Instrument& second = tune.instrument(2);
  second.nameLength = 3;
  std::copy_n("Two", 3, second.name);
  selection.currentInstrument = 2;
  run({rightKey, downKey, 0x1A5B, escKey});
  EXPECT_EQ(selection.currentInstrument, 1);
  EXPECT_EQ(second.nameText(), "Two");
  EXPECT_FALSE(second.riff);
  EXPECT_EQ(tune.instrument(1).nameText(), "Mine");
}

TEST_F(Librarian, PreviewShowsTheEntryInTheInstrumentEditor) {
  writeSampleBank();
  int step = 0;
  keys({rightKey, 0, downKey, 0, escKey});
  // A pass without a key (0) checks what the key before it did.
  static int* stepOf = nullptr;
  stepOf = &step;
  input.source.pollInput = []() -> KeyCode {
    KeyCode key = nextScriptedKey();
    if (key == 0) {
      const Instrument& heard = tune.instrument(selection.currentInstrument);
      if (*stepOf == 0) {
        EXPECT_EQ(heard.nameText(), "Acid");
        EXPECT_EQ(heard.algorithm, 5);
        EXPECT_EQ(screenRow(3, 24, 4), "Acid");
        EXPECT_FALSE(heard.riff);
      } else {
        EXPECT_EQ(heard.nameText(), "Deep");
        EXPECT_TRUE(heard.riff);
        if (heard.riff) {
          EXPECT_EQ(heard.riff->at(5, 0).effect, 8) << "the entry's riff plays too";
        }
      }
      ++*stepOf;
    }
    return key;
  };
  openInstrumentLibrary(0);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(tune.instrument(1).nameText(), "Mine");
}

TEST_F(Librarian, PreviewWhileTheRiffIsEditedKeepsTheRiffViewOnTheInstrumentsRiff) {
  writeSampleBank();
  toggleInstrumentRiffEdit();
  ASSERT_EQ(selection.currentPattern, instrumentRiffSlot);
  // "Acid" has no riff, "Deep" has one: the view follows both, then the tune's own riff is back.
  keys({rightKey, 0, downKey, 0, escKey});
  input.source.pollInput = []() -> KeyCode {
    KeyCode key = nextScriptedKey();
    if (key == 0) {
      const Instrument& heard = tune.instrument(selection.currentInstrument);
      EXPECT_TRUE(heard.riff);
      EXPECT_EQ(tune.blocks[instrumentRiffSlot], heard.riff.get());
    }
    return key;
  };
  openInstrumentLibrary(0);
  const Instrument& own = tune.instrument(1);
  ASSERT_TRUE(own.riff);
  EXPECT_EQ(tune.blocks[instrumentRiffSlot], own.riff.get());
  EXPECT_EQ(own.riff->at(0, 0).effect, 3);
  patternNoteEntry(charKey('q'));
  EXPECT_NE(own.riff->at(0, 0).noteOctave, 0) << "a typed note lands in the riff";
  toggleInstrumentRiffEdit();
}

TEST_F(Librarian, EnterKeepsTheInstrumentHeard) {
  writeSampleBank();
  run({rightKey, downKey, enterKey, charKey(' '), escKey});
  EXPECT_TRUE(sawPrompt("Instrument loaded from library"));
  const Instrument& own = tune.instrument(1);
  EXPECT_EQ(own.nameText(), "Deep");
  ASSERT_TRUE(own.riff);
  EXPECT_EQ(own.riff->at(5, 0).effect, 8);
}

TEST_F(Librarian, StoringTakesTheTunesOwnInstrumentAndNamesABlankOneUnnamed) {
  writeSampleBank();
  // Browse to Deep, then "l": the tune's own "Mine" is stored, not Deep.
  run({rightKey, downKey, charKey('l'), escKey, charKey('y')});
  Bank onDisk = bankOnDisk();
  size_t bass = findCategory(onDisk, 0);
  ASSERT_EQ(categoryEntryCount(onDisk, bass), 3);
  EXPECT_EQ(entryName(onDisk, findEntry(onDisk, bass, 2)), "Mine");
  Instrument stored;
  ASSERT_TRUE(loadEntry(onDisk, findEntry(onDisk, bass, 2), stored));
  ASSERT_TRUE(stored.riff);
  EXPECT_EQ(stored.riff->at(0, 0).effect, 3);

  Instrument& own = tune.instrument(1);
  own.nameLength = 3;
  std::copy_n("   ", 3, own.name);
  run({rightKey, charKey('l'), escKey, charKey('y')});
  onDisk = bankOnDisk();
  bass = findCategory(onDisk, 0);
  EXPECT_EQ(entryName(onDisk, findEntry(onDisk, bass, 3)), "Unnamed");
  EXPECT_EQ(own.nameLength, 0) << "the tune's instrument loses its blank name";
}

TEST_F(Librarian, StoringIsRefusedWithoutCategoryAndForMidi) {
  run({charKey('y'), rightKey, charKey('l'), charKey(' '), escKey});
  EXPECT_TRUE(sawPrompt("** Can't get an instrument until you create a category **"));
  writeSampleBank();
  tune.instrument(1).algorithm = midiAlgorithm;
  run({rightKey, charKey('l'), charKey(' '), escKey});
  EXPECT_TRUE(sawPrompt("** Can't store MIDI instruments **"));
}

TEST_F(Librarian, CategoriesAreAddedRenamedAndDeletedInSortOrder) {
  writeSampleBank();
  // "Drums" goes between Bass and Pads; uppercase A and N do nothing.
  run({charKey('A'), charKey('N'), insertKey, charKey('D'), charKey('r'), charKey('u'), charKey('m'),
       charKey('s'), enterKey, escKey, charKey('y')});
  Bank onDisk = bankOnDisk();
  ASSERT_EQ(validateBank(onDisk).categoryCount, 3);
  EXPECT_EQ(categoryName(onDisk, findCategory(onDisk, 1)), "Drums");
  EXPECT_EQ(librarian.categoryCursor, 1);

  // Rename Drums to Zeta: it moves last. Then delete Bass, which asks since it holds two.
  run({charKey('a'), backspaceKey, backspaceKey, backspaceKey, backspaceKey, backspaceKey,
       charKey('Z'), charKey('e'), charKey('t'), charKey('a'), enterKey, homeKey, deleteKey,
       charKey('n'), deleteKey, charKey('y'), escKey, charKey('y')});
  onDisk = bankOnDisk();
  ASSERT_EQ(validateBank(onDisk).categoryCount, 2);
  EXPECT_EQ(categoryName(onDisk, findCategory(onDisk, 0)), "Pads");
  EXPECT_EQ(categoryName(onDisk, findCategory(onDisk, 1)), "Zeta");

  // An empty category goes without a question; Esc in the name input cancels.
  run({deleteKey, charKey('n'), charKey('X'), escKey, escKey, charKey('n')});
  EXPECT_EQ(validateBank(bankOnDisk()).categoryCount, 2) << "no keeps the file as it was";
}

TEST_F(Librarian, EntriesAreRenamedAndDeleted) {
  writeSampleBank();
  run({rightKey, charKey('a'), homeKey, charKey('Z'), enterKey, deleteKey, charKey('y'), escKey,
       charKey('y')});
  const Bank onDisk = bankOnDisk();
  const size_t bass = findCategory(onDisk, 0);
  ASSERT_EQ(categoryEntryCount(onDisk, bass), 1) << "ZAcid sorts last; the cursor follows it";
  EXPECT_EQ(entryName(onDisk, findEntry(onDisk, bass, 0)), "Deep");
  EXPECT_EQ(tune.instrument(1).nameText(), "Mine") << "only the bank's copy is renamed";
}

TEST_F(Librarian, ListsShowNumbersCountsAndTheHighlight) {
  Bank many;
  makeEmptyBank(many);
  for (int i = 0; i < 17; ++i) addCategory(many, std::string(1, static_cast<char>('A' + i)));
  storeInstrument(many, findCategory(many, 16), namedInstrument("Last", 2, 0));
  ASSERT_TRUE(writeBank(many, librarian.bankPath, nullptr));
  keys({endKey, 0, rightKey, 0, escKey});
  static int checks = 0;
  checks = 0;
  input.source.pollInput = []() -> KeyCode {
    KeyCode key = nextScriptedKey();
    if (key != 0) return key;
    if (checks++ == 0) {
      EXPECT_EQ(screenRow(32, 2, 38), "    2 \xB3" "B                       \xB3  --- ")
          << "categories 2-17";
      EXPECT_EQ(screenRow(47, 2, 38), "   17 \xB3" "Q                       \xB3    1 ");
      EXPECT_EQ(attributeAt(2, 47), 0x1F);
      EXPECT_EQ(attributeAt(39, 47), 0x1F);
      EXPECT_EQ(attributeAt(2, 46), 0x08);
      EXPECT_EQ(screenRow(32, 43, 35), "    1 \xB3" "Last                    \xB3 4 ");
      EXPECT_EQ(attributeAt(43, 32), 0x08) << "the instruments pane is not active";
      EXPECT_EQ(screenRow(26, 32, 18), "INSTRUMENT LIBRARY");
    } else {
      EXPECT_EQ(attributeAt(2, 47), 0x0F);
      EXPECT_EQ(attributeAt(43, 32), 0x1F);
      EXPECT_EQ(screenRow(33, 43, 35),
                std::string(6, ' ') + "\xB3" + std::string(24, ' ') + "\xB3   ");
    }
    return key;
  };
  openInstrumentLibrary(0);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(screenRow(40, 0, 80), std::string(80, ' ')) << "the lower screen is given back";
}

TEST_F(Librarian, ListsShowADrumsKindWhereAVoiceShowsItsOperators) {
  Bank kit;
  makeEmptyBank(kit);
  addCategory(kit, "Kit");
  storeInstrument(kit, findCategory(kit, 0), namedInstrument("A voice", 1, 0));
  storeInstrument(kit, findCategory(kit, 0), namedInstrument("B four", 4, 0));
  const char* names[] = {"C bass", "D snare", "E tom", "F cymbal", "G hi-hat"};
  for (int kind = drumBass; kind <= drumHiHat; ++kind) {
    Instrument drum = namedInstrument(names[kind - 1], 0, 0);
    drum.drum = static_cast<uint8_t>(kind);
    storeInstrument(kit, findCategory(kit, 0), drum);
  }
  ASSERT_TRUE(writeBank(kit, librarian.bankPath, nullptr));
  keys({0, escKey});
  static std::vector<std::string> shown;
  shown.clear();
  input.source.pollInput = []() -> KeyCode {
    const KeyCode key = nextScriptedKey();
    if (key == 0 && shown.empty()) {
      for (int row = 32; row < 39; ++row) shown.push_back(screenRow(row, 75, 3));
    }
    return key;
  };
  openInstrumentLibrary(0);
  EXPECT_EQ(shown, (std::vector<std::string>{" 2 ", " 4 ", "BD ", "SD ", "TT ", "CY ", "HH "}));
}

TEST(LibrarianLists, ScrollingAndNumbers) {
  EXPECT_EQ(firstShownRow(16, 15), 0);
  EXPECT_EQ(firstShownRow(17, 16), 1);
  EXPECT_EQ(firstShownRow(40, 20), 12);
  EXPECT_EQ(firstShownRow(40, 3), 0);
  EXPECT_EQ(listNumber(1), "    1");
  EXPECT_EQ(listNumber(999), "  999");
  EXPECT_EQ(listNumber(1234), "1,234");
  EXPECT_EQ(listNumber(10920), "10920") << "no room for the comma";
}

TEST_F(Librarian, FullBankRefusesAndChangesNothing) {
  Bank full;
  makeEmptyBank(full);
  // Categories of 24-character names (29 bytes each) up to 65530 bytes, as near the limit as
  // the sizes allow.
  // 2257 categories of 29 bytes and 13 of 5 bytes make 65518 bytes after the magic.
  std::string name(24, 'a');
  for (int i = 0; i < 2257; ++i) {
    name[21] = static_cast<char>('a' + i / 26 % 26);
    name[22] = static_cast<char>('a' + i / 676 % 26);
    name[23] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(addCategory(full, name).ok);
  }
  for (int i = 0; i < 13; ++i) ASSERT_TRUE(addCategory(full, "").ok);
  ASSERT_EQ(full.image.size(), 65530u);
  ASSERT_TRUE(writeBank(full, librarian.bankPath, nullptr));
  run({charKey('n'), charKey('x'), enterKey, charKey(' '), escKey});
  EXPECT_TRUE(sawPrompt("** ERROR: No more space left in instrument bank **"));
  EXPECT_EQ(readFile(librarian.bankPath), full.image) << "nothing changed, nothing asked";
}

TEST_F(Librarian, FailedWritesKeepTheOldBank) {
  writeSampleBank();
  const auto before = readFile(librarian.bankPath);
  {
    // A disk that fills up: the retry question, answered yes and then no.
    FileSizeLimit limit(before.size() / 2);
    run({charKey('n'), charKey('X'), enterKey, escKey, charKey('y'), charKey('y'), charKey('n')});
  }
  EXPECT_TRUE(sawPrompt("** ERROR: Instrument bank write error, retry [y/n]? **"));
  EXPECT_EQ(readFile(librarian.bankPath), before);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), "ZAV.BNK") << "no temporary file is left";
  }

  // A place where no file can be created asks the other question.
  librarian.bankPath = (dir / "missing" / "ZAV.BNK").string();
  run({charKey('y'), charKey('n'), charKey('X'), enterKey, escKey, charKey('y'), charKey('n')});
  EXPECT_TRUE(sawPrompt("** ERROR: Could not write instrument bank, retry [y/n]? **"));
}

TEST_F(Librarian, NoteKeysPlayTheInstrumentUnderPreview) {
  writeSampleBank();
  selection.currentChannel = 0;
  // Uppercase letters are notes here, not commands: no name input opens for 'A'.
  run({rightKey, charKey('q'), 0x0080 | 'q', charKey('A'), escKey});
  EXPECT_EQ(replayer.channels[0].instrument, &tune.instrument(1));
  EXPECT_EQ(tune.instrument(1).nameText(), "Mine");
}

std::string importPath;
Task<std::string> answerImportPath(bool save, bool) {
  EXPECT_FALSE(save);
  co_return importPath;
}

TEST_F(Librarian, ImportPutsEveryInstrumentOfAFileIntoTheCategoryOrNone) {
  writeSampleBank();
  instrumentCommandHooks.askInstrumentPath = answerImportPath;
  const foreign::Voice voice = foreign::audibleVoice(0, 2, 1);
  const fs::path ibk = dir / "drums.ibk";
  const auto ibkBytes = foreign::ibkFile({{"Kick", voice}, {"", voice}});
  writeFile(ibk, ibkBytes);

  // Into the highlighted category "Bass" (the first by name), kept on leaving.
  importPath = ibk.string();
  run({charKey('i'), charKey(' '), escKey, charKey('y')});
  // The 126 empty slots of the bank are skipped, and the message says so.
  EXPECT_TRUE(sawPrompt("2 instruments imported, 126 empty slots skipped"));
  Bank onDisk = bankOnDisk();
  ASSERT_TRUE(validateBank(onDisk).valid);
  const size_t bass = findCategory(onDisk, 0);
  EXPECT_EQ(categoryName(onDisk, bass), "Bass");
  EXPECT_EQ(categoryEntryCount(onDisk, bass), 2 + 2);
  EXPECT_EQ(findCategoryNamed(onDisk, "drums"), -1);
  // The blank second one is named after the file and its place.
  bool numbered = false;
  for (int e = 0; size_t entry = findEntry(onDisk, bass, e); ++e)
    numbered = numbered || entryName(onDisk, entry) == "drums 2";
  EXPECT_TRUE(numbered);

  // A damaged file, a cancelled choice and a bank that would grow too big change nothing and
  // ask nothing on leaving.
  const auto before = readFile(librarian.bankPath);
  auto damaged = ibkBytes;
  damaged.resize(100);
  writeFile(dir / "cut.ibk", damaged);
  std::vector<foreign::WoplEntry> many(128 * 20, {"Tone", 0x01, voice, voice});
  const auto big = foreign::woplFile(2, 20, 0, many);
  writeFile(dir / "big.wopl", big);
  promptsSeen.clear();
  importPath = (dir / "cut.ibk").string();
  run({charKey('i'), charKey(' '), escKey});
  EXPECT_TRUE(sawPrompt("** ERROR: IBK file cut short in its instruments **"));
  importPath = (dir / "big.wopl").string();
  run({charKey('i'), charKey(' '), escKey});
  EXPECT_TRUE(sawPrompt("** ERROR: No more space left in instrument bank **"));
  importPath.clear();
  run({charKey('i'), escKey});
  EXPECT_FALSE(sawPrompt("You've made changes"));
  EXPECT_EQ(readFile(librarian.bankPath), before);

  // A bank without categories gets one named after the file.
  fs::remove(librarian.bankPath);
  importPath = ibk.string();
  run({charKey('y'), charKey('i'), charKey(' '), escKey, charKey('y')});
  onDisk = bankOnDisk();
  EXPECT_EQ(categoryName(onDisk, findCategory(onDisk, 0)), "drums");
  EXPECT_EQ(categoryEntryCount(onDisk, findCategory(onDisk, 0)), 2);
  instrumentCommandHooks = InstrumentCommandHooks{};
}

// The library's changes when the tracker ends without the exit question: kept in the recovery
// folder beside the tune's copy, offered when the librarian next opens the same bank file.
class LibrarianRecovery : public Librarian {
 protected:
  void SetUp() override {
    Librarian::SetUp();
    state = dir / "state";
  }
  void TearDown() override {
    onRead = nullptr;
    endRecovery();
    for (int fd : heldLocks) close(fd);
    Librarian::TearDown();
  }

  // The librarian with the script's keys, each action run just before the key of its number
  // (from 0) is read.
  void runWith(const std::vector<KeyCode>& script, std::map<int, std::function<void()>> at) {
    scriptedKeys.insert(scriptedKeys.end(), script.begin(), script.end());
    keysRead = 0;
    onRead = [at = std::move(at)](int read) {
      if (const auto action = at.find(read); action != at.end()) action->second();
    };
    openInstrumentLibrary(0);
    onRead = nullptr;
  }

  static bool hasCategory(const fs::path& path, std::string_view name) {
    Bank read;
    return readBank(read, path.string()).ok() && findCategoryNamed(read, name) >= 0;
  }

  fs::path state;
  std::vector<int> heldLocks;
};

std::vector<KeyCode> keysOf(std::initializer_list<std::vector<KeyCode>> parts) {
  std::vector<KeyCode> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Five keys: n, the name, ENTER.
std::vector<KeyCode> addCategoryNamed(std::string_view name) {
  std::vector<KeyCode> script{charKey('n')};
  for (char c : name) script.push_back(charKey(c));
  script.push_back(enterKey);
  return script;
}

const std::vector<KeyCode> leaveWithoutSaving = {escKey, charKey('n')};

std::string textOf(const fs::path& path) {
  const std::vector<uint8_t> bytes = readFile(path);
  return {bytes.begin(), bytes.end()};
}

TEST_F(LibrarianRecovery, ChangesAreKeptWhileTheBankDiffersFromItsFileAndWhenTheTrackerEnds) {
  writeSampleBank();
  const std::vector<uint8_t> onDisk = readFile(librarian.bankPath);
  ASSERT_TRUE(startRecovery(state.string()));
  const fs::path copy = libraryRecoveryFilePath();
  EXPECT_EQ(fs::path(recoveryFilePath()).replace_extension(".BNK"), copy);
  // Keys 0-4 add Zoo, 5 deletes it again (empty: no question), 6-10 add it once more; the
  // periodic comparison runs meanwhile.
  runWith(keysOf({addCategoryNamed("Zoo"), {deleteKey}, addCategoryNamed("Zoo"), leaveWithoutSaving}),
          {{0, [] { keepRecoveryCurrent(0); }},
           {5,
            [&] {
              keepRecoveryCurrent(30000);
              EXPECT_TRUE(hasCategory(copy, "Zoo")) << "kept at the next comparison";
            }},
           {6,
            [&] {
              keepRecoveryCurrent(60000);
              EXPECT_FALSE(fs::exists(copy)) << "the bank is what its file holds again";
            }},
           // A termination signal: the changes go to the copy at once, and the session ends.
           {11, [&] { EXPECT_TRUE(keepRecoveryForLater()); }}});
  EXPECT_TRUE(hasCategory(copy, "Zoo"));
  EXPECT_EQ(textOf(copy.string() + ".path"), fs::weakly_canonical(librarian.bankPath).string());
  EXPECT_EQ(readFile(librarian.bankPath), onDisk) << "the bank file is never written unasked";
  EXPECT_EQ(findLeftLibraryChanges(state.string(), librarian.bankPath),
            std::optional<std::string>(copy.string()));

  // Closing the librarian lets the changes go, whatever the answer: the copy goes too.
  ASSERT_TRUE(startRecovery(state.string()));
  const fs::path next = libraryRecoveryFilePath();
  runWith(keysOf({{charKey('n')}, addCategoryNamed("Yak"), leaveWithoutSaving}),
          {{0, [] { keepRecoveryCurrent(0); }},
           {6, [&] {
              keepRecoveryCurrent(30000);
              EXPECT_TRUE(hasCategory(next, "Yak"));
            }}});
  EXPECT_FALSE(fs::exists(next));
  endRecovery();
  EXPECT_TRUE(fs::exists(copy)) << "what an earlier session left stays";
}

TEST_F(LibrarianRecovery, TheChangesAreOfferedWhenALaterSessionOpensTheSameBank) {
  writeSampleBank();
  ASSERT_TRUE(startRecovery(state.string()));
  const fs::path left = libraryRecoveryFilePath();
  runWith(keysOf({addCategoryNamed("Zoo"), leaveWithoutSaving}),
          {{5, [] { EXPECT_TRUE(keepRecoveryForLater()); }}});
  ASSERT_TRUE(hasCategory(left, "Zoo"));

  // The next session: n keeps them for later, and this session does not ask again.
  ASSERT_TRUE(startRecovery(state.string()));
  promptsSeen.clear();
  run({charKey('x'), charKey('n'), escKey});  // only y, n and Esc answer
  EXPECT_TRUE(sawPrompt(libraryRecoveryQuestion));
  EXPECT_EQ(findCategoryNamed(bank, "Zoo"), -1);
  EXPECT_TRUE(fs::exists(left));
  promptsSeen.clear();
  run({escKey});
  EXPECT_FALSE(sawPrompt(libraryRecoveryQuestion));
  endRecovery();

  // A later one: y loads them as changes not yet saved, and they become its copy. Leaving with y
  // writes the bank, and nothing is left.
  ASSERT_TRUE(startRecovery(state.string()));
  const fs::path own = libraryRecoveryFilePath();
  promptsSeen.clear();
  runWith({charKey('y'), escKey, charKey('y')},
          {{1, [&] {
              EXPECT_NE(findCategoryNamed(bank, "Zoo"), -1);
              EXPECT_TRUE(hasCategory(own, "Zoo")) << "the copy is this session's now";
              EXPECT_FALSE(fs::exists(left));
              EXPECT_FALSE(fs::exists(left.string() + ".path"));
            }}});
  EXPECT_TRUE(sawPrompt(keepChangesQuestion));
  EXPECT_TRUE(hasCategory(librarian.bankPath, "Zoo"));
  EXPECT_FALSE(fs::exists(own));
  endRecovery();
  EXPECT_TRUE(fs::is_empty(state)) << "no copy, path or lock is left";
}

TEST_F(LibrarianRecovery, OnlyChangesOfEndedSessionsToTheSameBankFileAreFound) {
  fs::create_directories(state);
  const std::string bankKey = fs::weakly_canonical(librarian.bankPath).string();
  struct Left {
    const char* stem;
    std::optional<std::string> bankPath;  // none: no path beside the copy
    int ageSeconds;
    bool running;
  };
  const Left lefts[] = {
      {"recovery-100-1", bankKey, 300, false},
      {"recovery-200-2", (dir / "elsewhere" / "ZAV.BNK").string(), 100, false},
      {"recovery-300-3", bankKey, 50, true},
      {"recovery-400-4", std::nullopt, 10, false},
      {"other-500-5", bankKey, 5, false},
  };
  Bank empty;
  makeEmptyBank(empty);
  for (const Left& left : lefts) {
    const fs::path copy = state / (std::string(left.stem) + ".BNK");
    writeFile(copy, empty.image);
    if (left.bankPath) {
      writeFile(copy.string() + ".path",
                std::vector<uint8_t>(left.bankPath->begin(), left.bankPath->end()));
    }
    const timespec times[2] = {{std::time(nullptr) - left.ageSeconds, 0},
                               {std::time(nullptr) - left.ageSeconds, 0}};
    utimensat(AT_FDCWD, copy.c_str(), times, 0);
    if (left.running) {
      const int fd = open((state / (std::string(left.stem) + ".lock")).c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
      heldLocks.push_back(fd);
    }
  }
  const auto found = [&](const fs::path& bankPath) {
    return findLeftLibraryChanges(state.string(), bankPath.string());
  };
  const std::optional<std::string> oldest = (state / "recovery-100-1.BNK").string();
  EXPECT_EQ(found(librarian.bankPath), oldest) << "the newer ones run, name no bank or another";
  // The same bank file named another way: through a link to its folder, with a detour.
  fs::create_directory_symlink(dir, dir / "link");
  EXPECT_EQ(found(dir / "link" / "state" / ".." / "ZAV.BNK"), oldest);
  EXPECT_EQ(found(dir / "elsewhere" / "ZAV.BNK"),
            std::optional<std::string>((state / "recovery-200-2.BNK").string()));
  for (int fd : heldLocks) close(fd);
  heldLocks.clear();
  EXPECT_EQ(found(librarian.bankPath),
            std::optional<std::string>((state / "recovery-300-3.BNK").string()))
      << "its session ended";
}

}  // namespace
