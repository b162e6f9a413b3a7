// The text requester: the listing's filtering and order on a fixture directory, its drawing, the
// keys of the listing and the name field, paths that would not fit, and the overwrite question.
#include "requester/fileRequester.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/mainLoop.h"
#include "requesterTestUtil.h"

using namespace requestertest;

namespace {

struct Seen {
  int selection;
  size_t pathEnd;
};
std::vector<Seen> seen;

// Records where the requester stands each time it reads a key.
KeyCode recordingKey() {
  seen.push_back({requester.fileListing.selection, requester.pathEnd});
  return nextScriptedKey();
}

std::string entryText(int index) {
  const ListEntry entry = listEntry(index);
  std::string text(entry.name);
  if (!entry.extension.empty()) text += "." + std::string(entry.extension);
  return text;
}

std::vector<std::string> listing() {
  std::vector<std::string> names;
  for (int i = 0; i < requester.fileListing.listCount; ++i) names.push_back(entryText(i));
  return names;
}

class Requester : public ::testing::Test {
 protected:
  void SetUp() override {
    start();
    input.source = InputSource{recordingKey, recordingKey};
    seen.clear();
    for (const char* name : {"b.zav", "A.ZAV", "A", "A.X", "m1.txt", "notes.S3M", "y.", ".hidden"})
      dir.touch(name);
    // 63 characters are listed (but too long to choose with Enter); 64 are not.
    dir.touch(std::string(59, 'q') + ".zav");
    dir.touch(std::string(60, 'r') + ".zav");
    dir.makeDirectory("zdir");
    dir.makeDirectory("Adir");
    dir.makeDirectory(".git");
    dir.touch("Adir/inner.zav");
    setDirectory(dir.path());
    std::memcpy(requester.requesterHomeDirectory, requester.filePathBuffer, filePathCapacity);
    showFieldText(".ZAV");
  }
  void TearDown() override { EXPECT_TRUE(scriptedKeys.empty()) << "keys left unread"; }

  static void setDirectory(const std::string& path) {
    std::strcpy(requester.filePathBuffer, path.c_str());
    requester.pathEnd = path.size();
  }
  static void showFieldText(std::string_view text) {
    const NameField field = nameField(tuneFileKind);
    for (int i = 0; i < field.width; ++i) {
      const char c = i < static_cast<int>(text.size()) ? text[i] : ' ';
      textScreen.at(field.column + i, field.row) =
          makeCell(static_cast<uint8_t>(c), static_cast<uint8_t>(0x10 + i % 8));
    }
  }
  static std::string fieldText() { return screenRow(22, 52, 26); }

  std::vector<int> selections() const {
    std::vector<int> values;
    for (const Seen& s : seen) values.push_back(s.selection);
    return values;
  }

  ScratchDirectory dir;
};

TEST_F(Requester, ListsParentDirectoriesThenFilesInCaseFoldedOrder) {
  readDirectory();
  const std::vector<std::string> expected = {
      "<PARENT>", "Adir", "zdir", "A", "A.X", "A.ZAV", "b.zav", "m1.txt", "notes.S3M",
      std::string(59, 'q') + ".zav", "y."};
  EXPECT_EQ(listing(), expected);
  EXPECT_EQ(listEntry(0).type, parentEntry);
  EXPECT_EQ(listEntry(1).type, directoryEntry);
  EXPECT_EQ(listEntry(3).type, fileEntry);
  EXPECT_EQ(listEntry(5).name, "A");
  EXPECT_EQ(listEntry(5).extension, "ZAV");
  EXPECT_EQ(listEntry(10).name, "y.") << "a name ending in its dot keeps it, so it names the file";
  EXPECT_EQ(requester.fileListing.selection, 0);
  EXPECT_EQ(std::string(requester.filePathBuffer), dir.path() + "/");
  EXPECT_EQ(requester.pathEnd, dir.path().size());
}

TEST_F(Requester, RootHasNoParentAndUnreadableDirectoriesListOnlyTheParent) {
  setDirectory("");
  readDirectory();
  ASSERT_GT(requester.fileListing.listCount, 0);
  EXPECT_EQ(listEntry(0).type, directoryEntry) << "the root lists its directories first";
  EXPECT_EQ(std::string(requester.filePathBuffer), "/");
  setDirectory(dir / "missing");
  readDirectory();
  EXPECT_EQ(listing(), std::vector<std::string>{"<PARENT>"});
}

TEST_F(Requester, ListsEveryFileOfAFolder) {
  // 1,100 names of 60 characters: more than a 64,000-byte listing would hold.
  dir.makeDirectory("many");
  for (int i = 0; i < 1100; ++i) {
    std::string name = std::to_string(i);
    dir.touch("many/" + std::string(60 - name.size(), 'n') + name);
  }
  setDirectory(dir / "many");
  readDirectory();
  EXPECT_EQ(requester.fileListing.listCount, 1 + 1100);
  EXPECT_EQ(listEntry(1100).name, std::string(59, 'n') + "9") << "the last in case-folded order";
  EXPECT_EQ(listEntry(1101).type, listEnd);
}

TEST_F(Requester, DrawsTheSelectionOnTheMiddleRowInItsColours) {
  readDirectory();
  requester.fileListing.selection = 5;  // A.ZAV
  requester.fileListing.listFocused = true;
  drawFileList(tuneFileKind);
  EXPECT_EQ(screenRow(37, 26, 28), "A" + std::string(24, ' ') + "ZAV");
  EXPECT_EQ(cellAttribute(textScreen.at(26, 37)), 0x3F) << "wanted file, focused selection";
  EXPECT_EQ(cellAttribute(textScreen.at(26, 36)), 0x78) << "A.X: other file";
  EXPECT_EQ(screenRow(32, 26, 8), "<PARENT>");
  EXPECT_EQ(cellAttribute(textScreen.at(26, 32)), 0x71) << "parent in blue";
  EXPECT_EQ(cellAttribute(textScreen.at(26, 33)), 0x71) << "directory in blue";
  EXPECT_EQ(screenRow(31, 26, 28), std::string(28, ' ')) << "before the listing";
  EXPECT_EQ(cellAttribute(textScreen.at(40, 31)), 0x70);
  EXPECT_EQ(screenRow(43, 26, 28), std::string(28, ' ')) << "after the listing";
  EXPECT_EQ(textScreen.at(25, 37), makeCell(0xDD, 0x3F));
  EXPECT_EQ(textScreen.at(54, 37), makeCell(0xDE, 0x38));
  requester.fileListing.listFocused = false;
  drawFileList(instrumentFileKind);
  EXPECT_EQ(cellAttribute(textScreen.at(26, 37)), 0x78) << "ZAV is no instrument, not focused";
  EXPECT_EQ(textScreen.at(25, 37), makeCell(0xDD, 0x7F));
  EXPECT_EQ(textScreen.at(54, 37), makeCell(0xDE, 0x78));
}

TEST_F(Requester, ListingKeysMoveTheSelection) {
  keys({downKey, downKey, upKey, pageDownKey, pageDownKey, pageUpKey, pageUpKey, spaceKey,
        spaceKey, spaceKey, spaceKey, spaceKey, charKey('m'), charKey('M'), charKey('0'),
        charKey('z'), 0xF100, 0xF100, 0xF000, escKey});
  EXPECT_FALSE(keyscript::run(chooseFile(tuneFileKind)));
  const std::vector<int> expected = {0, 1, 2, 1, 9, 10, 2, 0, 5, 6, 8, 9, 9, 7, 7, 3, 0, 1, 2, 1};
  EXPECT_EQ(selections(), expected);
  EXPECT_EQ(std::string(requester.filePathBuffer), dir.path() + "/") << "cancelled: the directory";
  EXPECT_EQ(fieldText(), ".ZAV" + std::string(22, ' ')) << "the field is not cleared";
  EXPECT_EQ(textScreen.at(25, 26), makeCell(0xDD, 0x7F));
  EXPECT_EQ(textScreen.at(54, 48), makeCell(0xDE, 0x78));
}

TEST_F(Requester, EnterWalksDirectoriesAndHomeReturns) {
  // Into Adir, back out through its parent, into zdir, then Home.
  keys({downKey, enterKey, enterKey, downKey, downKey, enterKey, homeKey, escKey});
  EXPECT_FALSE(keyscript::run(chooseFile(tuneFileKind)));
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[2].pathEnd, dir.path().size() + 5) << "in Adir";
  EXPECT_EQ(seen[3].pathEnd, dir.path().size()) << "back through <PARENT>";
  EXPECT_EQ(seen[6].pathEnd, dir.path().size() + 5) << "in zdir";
  EXPECT_EQ(seen[7].pathEnd, dir.path().size()) << "Home";
  EXPECT_EQ(seen[7].selection, 0);
}

TEST_F(Requester, EnterOnAFileFillsTheFieldAndChoosesIt) {
  // The 63-character file does not fit the field: Enter does nothing on it.
  keys({pageDownKey, downKey, enterKey, upKey, upKey, upKey, upKey, enterKey});
  ASSERT_TRUE(keyscript::run(chooseFile(tuneFileKind)));
  EXPECT_EQ(std::string(requester.filePathBuffer), dir / "A.ZAV");
  EXPECT_EQ(requester.pathEnd, dir.path().size()) << "choosing a file does not move the directory";
  EXPECT_EQ(fieldText(), "A.ZAV" + std::string(21, ' '));
  EXPECT_EQ(cellAttribute(textScreen.at(53, 22)), 0x11) << "cells keep their colours";
  EXPECT_EQ(screen.cursorY, hiddenCursorRow);
}

TEST_F(Requester, FieldEditing) {
  // Backspace at 0 does nothing; "song" goes in before ".ZAV"; Delete takes the '.'; Left, then
  // Backspace takes the 'n'; Right runs to the end of the field and stops there.
  keys({tabKey, backspaceKey});
  typeText("song");
  keys({deleteKey, leftKey, backspaceKey});
  for (int i = 0; i < 30; ++i) keys({rightKey});
  keys({charKey('!'), enterKey});
  ASSERT_TRUE(keyscript::run(chooseFile(tuneFileKind)));
  EXPECT_EQ(fieldText(), "sogZAV" + std::string(20, ' '));
  EXPECT_EQ(std::string(requester.filePathBuffer), dir / "sogZAV");
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(cellAttribute(textScreen.at(52 + i, 22)), 0x10 + i % 8) << "cell " << i;
  }
}

TEST_F(Requester, TypingIntoAFullFieldGoesOnAndSpacesInsideStay) {
  showFieldText(std::string(25, 'a') + "b");
  keys({tabKey, charKey('x'), rightKey, deleteKey, charKey(' '), enterKey});
  ASSERT_TRUE(keyscript::run(chooseFile(tuneFileKind)));
  const std::string name = "xa " + std::string(23, 'a') + "b";
  EXPECT_EQ(fieldText(), name.substr(0, 26)) << "the cursor is near the start: no scrolling";
  EXPECT_EQ(std::string(requester.filePathBuffer), dir / name);
}

// What the field shows and where the cursor stands each time the requester reads a key.
struct FieldView {
  std::string shown;
  int cursorX;
  bool operator==(const FieldView&) const = default;
};
void PrintTo(const FieldView& view, std::ostream* out) {
  *out << '"' << view.shown << "\" with the cursor at column " << view.cursorX;
}
std::vector<FieldView> fieldViews;

KeyCode recordingField() {
  fieldViews.push_back({screenRow(22, 52, 26), screen.cursorX});
  return nextScriptedKey();
}

TEST_F(Requester, ANameLongerThanTheFieldScrollsAndIsChosenWhole) {
  fieldViews.clear();
  input.source = InputSource{recordingField, recordingField};
  const std::string name = "0123456789abcdefghijklmnopqrstuvwxyz.zav";
  ASSERT_EQ(name.size(), 40u);
  // Clear ".ZAV", type the name; Home, End and Right at the end; Backspace and the last letter
  // again; 30 times Left.
  keys({tabKey, deleteKey, deleteKey, deleteKey, deleteKey});
  typeText(name);
  keys({homeKey, endKey, rightKey, backspaceKey, charKey('v')});
  for (int i = 0; i < 30; ++i) keys({leftKey});
  keys({enterKey});
  ASSERT_TRUE(keyscript::run(chooseFile(tuneFileKind)));
  EXPECT_EQ(std::string(requester.filePathBuffer), dir / name)
      << "the whole name, not the shown part";

  ASSERT_EQ(fieldViews.size(), 5u + 40 + 5 + 30 + 1);
  const auto at = [&](size_t keysBefore) { return fieldViews[keysBefore]; };
  const std::string end = name.substr(14);  // the last 26 characters
  EXPECT_EQ(at(5), (FieldView{std::string(26, ' '), 52})) << "cleared";
  EXPECT_EQ(at(5 + 26), (FieldView{name.substr(0, 26), 78})) << "full: the cursor after it";
  EXPECT_EQ(at(5 + 27), (FieldView{name.substr(1, 26), 78})) << "one more scrolls by one";
  EXPECT_EQ(at(45), (FieldView{end, 78})) << "typed";
  EXPECT_EQ(at(46), (FieldView{name.substr(0, 26), 52})) << "Home";
  EXPECT_EQ(at(47), (FieldView{end, 78})) << "End";
  EXPECT_EQ(at(48), (FieldView{end, 78})) << "Right stops at the end of the name";
  EXPECT_EQ(at(49), (FieldView{name.substr(13, 26), 78})) << "Backspace pulls the name right";
  EXPECT_EQ(at(50), (FieldView{end, 78}));
  EXPECT_EQ(at(50 + 26), (FieldView{end, 52})) << "Left to the field's first cell";
  EXPECT_EQ(at(50 + 30), (FieldView{name.substr(10, 26), 52})) << "and on, scrolling back";
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(cellAttribute(textScreen.at(52 + i, 22)), 0x10 + i % 8) << "cell " << i;
  }
}

TEST_F(Requester, TheFieldTakesNoMoreThanAPathCanHold) {
  // At the root a chosen path is the separator and the name: the longest name the buffer holds.
  setDirectory("");
  std::string typed;
  for (int i = 0; i < 300; ++i) typed += static_cast<char>('a' + i % 26);
  keys({tabKey, deleteKey, deleteKey, deleteKey, deleteKey});
  typeText(typed);
  // Inside a full name too, nothing more goes in.
  keys({homeKey, charKey('X'), enterKey});
  ASSERT_TRUE(keyscript::run(chooseFile(tuneFileKind)));
  EXPECT_EQ(std::string(requester.filePathBuffer), "/" + typed.substr(0, nameFieldCapacity));
  EXPECT_EQ(std::strlen(requester.filePathBuffer), filePathCapacity - 1);
  EXPECT_EQ(requester.fileListing.fieldText.size(), nameFieldCapacity);
  EXPECT_EQ(fieldText(), typed.substr(0, 26)) << "Home shows the start";
}

// A command may propose a name longer than the field: the requester starts with all of it, but
// only while the field still shows it; what was drawn there since wins.
TEST_F(Requester, AProposedNameIsTakenWholeWhileTheFieldStillShowsIt) {
  const std::string proposed = "A category of many words.wopl";
  ASSERT_GT(proposed.size(), 26u);
  proposeFieldName(tuneFileKind, proposed);
  EXPECT_EQ(fieldText(), proposed.substr(0, 26));
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(cellAttribute(textScreen.at(52 + i, 22)), 0x10 + i % 8) << "colours stay, cell " << i;
  }
  keys({tabKey, enterKey});
  ASSERT_TRUE(keyscript::run(chooseFile(tuneFileKind)));
  EXPECT_EQ(std::string(requester.filePathBuffer), dir / proposed);

  // Taken once: the next requester starts with the cells again.
  keys({tabKey, enterKey});
  ASSERT_TRUE(keyscript::run(chooseFile(tuneFileKind)));
  EXPECT_EQ(std::string(requester.filePathBuffer), dir / proposed.substr(0, 26));

  proposeFieldName(tuneFileKind, proposed);
  showFieldText("other.zav");
  keys({tabKey, enterKey});
  ASSERT_TRUE(keyscript::run(chooseFile(tuneFileKind)));
  EXPECT_EQ(std::string(requester.filePathBuffer), dir / "other.zav");
}

TEST_F(Requester, CursorFollowsTheFieldOnlyWhileItHasTheFocus) {
  static std::vector<std::pair<int, int>> cursors;
  cursors.clear();
  const auto cursorAt = [] {
    cursors.emplace_back(screen.cursorX, screen.cursorY);
    return nextScriptedKey();
  };
  input.source = InputSource{cursorAt, cursorAt};
  keys({tabKey, rightKey, rightKey, tabKey, escKey});
  EXPECT_FALSE(keyscript::run(chooseFile(tuneFileKind)));
  ASSERT_EQ(cursors.size(), 5u);
  EXPECT_EQ(cursors[0].second, hiddenCursorRow);
  EXPECT_EQ(cursors[1], std::make_pair(52, 22));
  EXPECT_EQ(cursors[3], std::make_pair(54, 22));
  EXPECT_EQ(cursors[4].second, hiddenCursorRow);
}

TEST_F(Requester, InstrumentFieldIsTheInstrumentName) {
  const NameField field = nameField(instrumentFileKind);
  EXPECT_EQ(field.row, 3);
  EXPECT_EQ(field.column, 24);
  EXPECT_EQ(field.width, 24);
  printField(24, 3, 24, "Bass", 0x0F);
  dir.touch("bass.ins");
  // Space goes to the only instrument file; A.ZAV is no wanted file here.
  keys({spaceKey, enterKey});
  ASSERT_TRUE(keyscript::run(chooseFile(instrumentFileKind)));
  EXPECT_EQ(std::string(requester.filePathBuffer), dir / "bass.ins");
  EXPECT_EQ(screenRow(3, 24, 24), "bass.ins" + std::string(16, ' '));
}

TEST_F(Requester, ParentOfATopDirectoryIsTheRoot) {
  setDirectory("/tmp");
  keys({enterKey, escKey});
  EXPECT_FALSE(keyscript::run(chooseFile(tuneFileKind)));
  EXPECT_EQ(seen[1].pathEnd, 0u);
  EXPECT_NE(listEntry(0).type, parentEntry);
  EXPECT_EQ(std::string(requester.filePathBuffer).substr(0, 1), "/");
}

TEST_F(Requester, PathsThatWouldNotFitAreRefused) {
  // A directory of 240 characters: neither a 20-character directory nor name fits behind it.
  std::string deep = dir.path();
  while (deep.size() + 61 < 240) deep += "/" + std::string(60, 'd');
  deep += "/" + std::string(240 - deep.size() - 1, 'e');
  ASSERT_EQ(deep.size(), 240u);
  std::filesystem::create_directories(deep + "/" + std::string(20, 's'));
  setDirectory(deep);
  keys({downKey, enterKey, tabKey});
  typeText(std::string(20, 'x'));
  keys({enterKey, escKey});
  EXPECT_FALSE(keyscript::run(chooseFile(tuneFileKind)));
  EXPECT_EQ(seen[2].pathEnd, 240u) << "the directory was not entered";
  EXPECT_EQ(std::string(requester.filePathBuffer), deep + "/");
}

TEST_F(Requester, OverwriteQuestionAnswers) {
  dir.touch("old.zav");
  struct Case {
    std::vector<KeyCode> keys;
    bool result;
  };
  const Case cases[] = {
      {{yKey}, true}, {{0x1559}, true}, {{nKey}, false}, {{0x314E}, false}, {{escKey}, false},
      {{enterKey, spaceKey, yKey}, true},  // other keys wait
  };
  for (const Case& c : cases) {
    scriptedKeys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(keyscript::run(confirmOverwrite((dir / "old.zav").c_str())), c.result) << c.keys.size();
    EXPECT_EQ(promptText(), "File already exists.  OVERWRITE [y/n]?");
    EXPECT_TRUE(scriptedKeys.empty());
  }
  seen.clear();
  EXPECT_TRUE(keyscript::run(confirmOverwrite((dir / "new.zav").c_str())));
  EXPECT_TRUE(keyscript::run(confirmOverwrite(dir.path().c_str()))) << "a directory is no file to lose";
  EXPECT_TRUE(seen.empty()) << "no question without a file";
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  scriptedKeys.assign({nKey});
  EXPECT_FALSE(keyscript::run(confirmOverwrite((dir / "pipe").c_str()))) << "asked without waiting for a writer";
}

TEST(RequesterDirectory, StartsInTheWorkingDirectory) {
  ScratchDirectory dir;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  initRequesterDirectory();
  EXPECT_EQ(std::string(requester.filePathBuffer), dir.path());
  EXPECT_EQ(std::string(requester.requesterHomeDirectory), dir.path());
  EXPECT_EQ(requester.pathEnd, dir.path().size());
  ASSERT_EQ(chdir("/"), 0);
  initRequesterDirectory();
  EXPECT_EQ(std::string(requester.filePathBuffer), "");
  EXPECT_EQ(requester.pathEnd, 0u);
  ASSERT_EQ(chdir(previous), 0);
}

TEST(RequesterNames, WantedExtensionsAndFileNames) {
  EXPECT_TRUE(isWantedExtension(tuneFileKind, "zav"));
  EXPECT_TRUE(isWantedExtension(tuneFileKind, "S3m"));
  EXPECT_TRUE(isWantedExtension(tuneFileKind, "HSC"));
  EXPECT_FALSE(isWantedExtension(tuneFileKind, "ZAVV"));
  EXPECT_FALSE(isWantedExtension(tuneFileKind, "INS"));
  EXPECT_TRUE(isWantedExtension(instrumentFileKind, "ins"));
  // Every bank CTRL-G reads; tunes, whose instruments it offers too, stay grey among them.
  for (const char* other : {"sbi", "IBK", "Op2", "wopl", "OPLI", "bnk", "TMB", "ad", "OPL"})
    EXPECT_TRUE(isWantedExtension(instrumentFileKind, other)) << other;
  EXPECT_FALSE(isWantedExtension(instrumentFileKind, "ZAV"));
  EXPECT_FALSE(isWantedExtension(instrumentFileKind, "OPLX"));
  EXPECT_FALSE(isWantedExtension(instrumentFileKind, "S3M"));
  EXPECT_FALSE(isWantedExtension(tuneFileKind, "WOPL"));
  EXPECT_EQ(pathFileName("/a/b/c.zav"), "c.zav");
  EXPECT_EQ(pathFileName("C:\\x\\y.zav"), "y.zav");
  EXPECT_EQ(pathFileName("plain"), "plain");
}

}  // namespace
