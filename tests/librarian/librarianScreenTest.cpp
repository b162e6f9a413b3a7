// The librarian screen with keys from a script: opening a missing or damaged bank, browsing with
// the preview and its restore, ENTER, storing, the category commands, the lists, the write back
// that never damages the bank on disk, and the copy of unsaved changes that a tracker ended
// without the exit question keeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/instrumentFileCommands.h"
#include "app/recovery.h"
#include "editors/instrumentEditor.h"
#include "editors/patternCommands.h"
#include "librarian/bank.h"
#include "librarian/librarianScreen.h"
#include "requester/fileRequester.h"
#include "screen/instrumentTake.h"
#include "screen/listRows.h"
#include "tests/editors/editorTestUtil.h"
#include "tests/librarian/bankTestUtil.h"
#include "tests/tune/foreignFixtures.h"
#include "tests/tune/tuneTestUtil.h"
#include "tune/foreignInstruments.h"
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
    librarian.shelfPath.clear();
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
    onRead = nullptr;
    fs::remove_all(dir);
    librarian.bankPath = std::string(bankFileName);
    librarian.shelfPath.clear();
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

  Bank bankOnDisk(const std::string& path = {}) {
    Bank onDisk;
    readBank(onDisk, path.empty() ? librarian.bankPath : path);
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
    endRecovery();
    for (int fd : heldLocks) close(fd);
    Librarian::TearDown();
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

// A library on several shelves: ZAV.BNK and the banks of the same form beside it.
class LibraryShelves : public LibrarianRecovery {
 protected:
  std::string shelf(int number) const {
    return (dir / (number == 1 ? "ZAV.BNK" : "ZAV" + std::to_string(number) + ".BNK")).string();
  }
  static Bank bankWith(std::string_view category) {
    Bank result;
    makeEmptyBank(result);
    addCategory(result, category);
    return result;
  }
  // "Bass" and categories after it up to less than 61 bytes below the limit: too full for the
  // two instruments of drums.ibk (67 bytes).
  static Bank fullBank() {
    Bank full = bankWith("Bass");
    for (int i = 0; maxBankBytes - full.image.size() > 60; ++i) {
      std::string name = "Zfill " + std::to_string(i);
      name.resize(24, '.');
      EXPECT_TRUE(addCategory(full, name).ok);
    }
    return full;
  }
  void writeShelf(int number, const Bank& content) {
    ASSERT_TRUE(writeBank(content, shelf(number), nullptr));
  }
  // "Kick" and a blank voice, the rest of the 128 slots empty.
  fs::path writeDrums() {
    const foreign::Voice voice = foreign::audibleVoice(0, 2, 1);
    const fs::path ibk = dir / "drums.ibk";
    writeFile(ibk, foreign::ibkFile({{"Kick", voice}, {"", voice}}));
    instrumentCommandHooks.askInstrumentPath = answerImportPath;
    importPath = ibk.string();
    return ibk;
  }
  void TearDown() override {
    instrumentCommandHooks = InstrumentCommandHooks{};
    LibrarianRecovery::TearDown();
  }
  static std::string shelfLabel() { return screenRow(49, 0, 80); }
  static std::string firstCategoryShown() { return screenRow(32, 9, 24); }
};

TEST_F(LibraryShelves, BracesTurnBetweenShelvesAndTheOpenShelfsChangesAreSettledFirst) {
  writeSampleBank();
  const std::vector<uint8_t> first = readFile(shelf(1));
  writeShelf(2, bankWith("Keys"));
  // An AdLib bank shares the extension but is no shelf.
  writeFile(dir / "ADLIB.BNK", {1, 0, 'A', 'D', 'L', 'I', 'B', '-', 0, 0, 0, 0, 0, 0});
  const auto shows = [&](std::string_view label, std::string_view category) {
    return [&, label, category] {
      EXPECT_NE(shelfLabel().find(label), std::string::npos) << shelfLabel();
      EXPECT_EQ(firstCategoryShown().substr(0, category.size()), category);
    };
  };
  // 0 "{" on the first shelf: nothing. 1 "}": ZAV2.BNK. 2-6 add Zoo there. 7 "{": its changes
  // are asked about, 8 y writes them, and ZAV.BNK shows. 9-10 "}" twice: past the last shelf a
  // new one is offered, 11 n declines; 12 "}" and 13 y: ZAV3.BNK, empty, 14 ESC asks, 15 y writes.
  runWith(
      keysOf({{charKey('{'), charKey('}')},
              addCategoryNamed("Zoo"),
              {charKey('{'), charKey('y'), charKey('}'), charKey('}'), charKey('n'), charKey('}'),
               charKey('y'), escKey, charKey('y')}}),
      {{0, shows(" Shelf 1 of 2: ZAV.BNK ", "Bass")},
       {1, shows(" Shelf 1 of 2: ZAV.BNK ", "Bass")},
       {2, shows(" Shelf 2 of 2: ZAV2.BNK ", "Keys")},
       {9, shows(" Shelf 1 of 2: ZAV.BNK ", "Bass")},
       {11,
        [] { EXPECT_NE(promptText().find("Create shelf ZAV3.BNK [y/n]?"), std::string::npos); }},
       {12, shows(" Shelf 2 of 2: ZAV2.BNK ", "Keys")},
       {14, shows(" Shelf 3 of 3: ZAV3.BNK ", "   ")}});
  EXPECT_TRUE(sawPrompt(keepChangesQuestion));
  EXPECT_EQ(readFile(shelf(1)), first) << "the first shelf had no changes";
  EXPECT_TRUE(hasCategory(shelf(2), "Keys"));
  EXPECT_TRUE(hasCategory(shelf(2), "Zoo"));
  const Bank made = bankOnDisk(shelf(3));
  EXPECT_TRUE(validateBank(made).valid);
  EXPECT_EQ(validateBank(made).categoryCount, 0);

  // The next visit opens the shelf of the last one; changes let go on turning are lost, and a new
  // shelf left unwritten never appears.
  promptsSeen.clear();
  runWith(keysOf({addCategoryNamed("Yak"),
                  {charKey('{'), charKey('n'), charKey('}'), charKey('}'), charKey('y'), escKey,
                   charKey('n')}}),
          {{0, shows(" Shelf 3 of 3: ZAV3.BNK ", "   ")},  // the AdLib bank is not counted
           {8, shows(" Shelf 3 of 3: ZAV3.BNK ", "   ")},
           {10, shows(" Shelf 4 of 4: ZAV4.BNK ", "   ")}});
  EXPECT_TRUE(sawPrompt("Create shelf ZAV4.BNK [y/n]?"));
  EXPECT_FALSE(hasCategory(shelf(3), "Yak"));
  EXPECT_FALSE(fs::exists(shelf(4)));
}

TEST_F(LibraryShelves, AnImportTooBigForTheShelfGoesOntoTheNextThatTakesItWhenWanted) {
  writeDrums();
  const Bank full = fullBank();
  writeShelf(1, full);
  // No other shelf: a new one is offered. n changes nothing.
  runWith({charKey('i'), charKey('n'), escKey}, {});
  EXPECT_TRUE(sawPrompt("Shelf full.  Import onto ZAV2.BNK [y/n]?"));
  EXPECT_FALSE(fs::exists(shelf(2)));
  EXPECT_EQ(readFile(shelf(1)), full.image);
  // y: the librarian shows the new shelf, with the import in a category of the same name.
  promptsSeen.clear();
  runWith({charKey('i'), charKey('y'), charKey(' '), escKey, charKey('y')},
          {{3, [] {
              EXPECT_NE(shelfLabel().find(" Shelf 2 of 2: ZAV2.BNK "), std::string::npos);
              EXPECT_EQ(firstCategoryShown(), "Bass                    ");
            }}});
  EXPECT_TRUE(sawPrompt("2 instruments imported, 126 empty slots skipped"));
  Bank second = bankOnDisk(shelf(2));
  ASSERT_EQ(findCategoryNamed(second, "Bass"), 0);
  EXPECT_EQ(categoryEntryCount(second, findCategory(second, 0)), 2);
  EXPECT_EQ(readFile(shelf(1)), full.image);

  // A shelf too full as well is passed over for the next one with room; the open shelf's own
  // changes are settled before the librarian turns.
  writeShelf(2, full);
  writeShelf(3, bankWith("Keys"));
  librarian.shelfPath.clear();
  promptsSeen.clear();
  // Bass renamed Bassy; i, y, and n lets the renaming go; the message; ESC and y keep ZAV3.BNK.
  runWith({charKey('a'), charKey('y'), enterKey, charKey('i'), charKey('y'), charKey('n'),
           charKey(' '), escKey, charKey('y')},
          {});
  EXPECT_TRUE(sawPrompt("Shelf full.  Import onto ZAV3.BNK [y/n]?"));
  EXPECT_EQ(readFile(shelf(1)), full.image) << "the renaming was let go";
  EXPECT_EQ(readFile(shelf(2)), full.image);
  Bank third = bankOnDisk(shelf(3));
  ASSERT_EQ(findCategoryNamed(third, "Bassy"), 0);
  EXPECT_EQ(categoryEntryCount(third, findCategory(third, 0)), 2);
  EXPECT_NE(findCategoryNamed(third, "Keys"), -1);
}

TEST_F(LibraryShelves, TheRecoveryCopyFollowsTheOpenShelf) {
  writeSampleBank();
  writeShelf(2, bankWith("Keys"));
  ASSERT_TRUE(startRecovery(state.string()));
  const fs::path copy = libraryRecoveryFilePath();
  // On ZAV2.BNK: Zoo added, then the tracker ends without the exit question.
  runWith(keysOf({{charKey('}')}, addCategoryNamed("Zoo"), leaveWithoutSaving}),
          {{6, [] { EXPECT_TRUE(keepRecoveryForLater()); }}});
  ASSERT_TRUE(hasCategory(copy, "Zoo"));
  EXPECT_EQ(textOf(copy.string() + ".path"), fs::weakly_canonical(shelf(2)).string());

  // A later session offers them when it turns to that shelf, not on the first.
  ASSERT_TRUE(startRecovery(state.string()));
  librarian.shelfPath.clear();
  promptsSeen.clear();
  runWith({escKey}, {});
  EXPECT_FALSE(sawPrompt(libraryRecoveryQuestion));
  runWith({charKey('}'), charKey('y'), escKey, charKey('y')}, {});
  EXPECT_TRUE(sawPrompt(libraryRecoveryQuestion));
  EXPECT_TRUE(hasCategory(shelf(2), "Zoo"));
  EXPECT_FALSE(hasCategory(shelf(1), "Zoo"));
  endRecovery();
}

// The export's file, chosen in the requester, which starts with the name the librarian proposes.
bool exportSaves = false;
Task<std::string> chooseInRequester(bool save, bool) {
  exportSaves = save;
  const bool chosen = co_await chooseFile(instrumentFileKind);
  co_return chosen ? std::string(requester.filePathBuffer) : std::string();
}

TEST_F(Librarian, ExportWritesTheCategoryAsAWoplBank) {
  Bank library;
  makeEmptyBank(library);
  const std::string longName = "Brass and Strings 24 chr";
  ASSERT_EQ(longName.size(), 24u);
  addCategory(library, longName);
  addCategory(library, "Empty");
  storeInstrument(library, findCategory(library, 0), namedInstrument("Horn", 4, 3));
  storeInstrument(library, findCategory(library, 0), namedInstrument("Cello", 0, 5));
  ASSERT_TRUE(writeBank(library, librarian.bankPath, nullptr));
  instrumentCommandHooks.askInstrumentPath = chooseInRequester;
  std::strcpy(requester.filePathBuffer, dir.c_str());
  requester.pathEnd = dir.string().size();

  // e, then the requester: Tab to the name, Enter takes all of it, longer than the field is.
  // The message, Down to the empty category, e: nothing to export.
  run({charKey('e'), tabKey, enterKey, charKey(' '), downKey, charKey('e'), charKey(' '), escKey});
  EXPECT_TRUE(exportSaves) << "chosen as a file to save";
  const fs::path written = dir / (longName + ".wopl");
  EXPECT_TRUE(sawPrompt("2 instruments exported to " + longName + ".wopl"));
  EXPECT_TRUE(sawPrompt(emptyCategoryExportMessage));
  EXPECT_FALSE(sawPrompt("You've made changes"));
  InstrumentFileContent content;
  ASSERT_TRUE(loadAnyInstrumentFile(written.string(), Instrument{}, content).ok);
  ASSERT_EQ(content.instruments.size(), 2u);
  EXPECT_EQ(content.instruments[0].nameText(), "Cello");
  EXPECT_EQ(content.instruments[1].nameText(), "Horn");
  EXPECT_EQ(content.instruments[1].algorithm, 4);

  // A name without an extension gets .wopl; an existing file is asked about, and n keeps it.
  const std::vector<uint8_t> before = readFile(written);
  std::vector<KeyCode> keysTyped = {homeKey, charKey('e'), tabKey};
  for (int i = 0; i < 30; ++i) keysTyped.push_back(deleteKey);
  for (char c : longName) keysTyped.push_back(charKey(c));
  keysTyped.insert(keysTyped.end(), {enterKey, charKey('n'), escKey});
  runWith(keysTyped, {});
  EXPECT_TRUE(sawPrompt(overwriteQuestion));
  EXPECT_EQ(readFile(written), before);
  instrumentCommandHooks = InstrumentCommandHooks{};
}

}  // namespace
