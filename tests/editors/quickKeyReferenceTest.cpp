// The quick-key reference: its text (length, frame, the five groups and their keys in order, the
// lines quoted as the program has always shown them), the effect page and the README's effect
// table, which says the same, and the scrolling and turning of the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "screen/playback.h"
#include "app/keyTable.h"
#include "editors/patternView.h"
#include "screen/sidePanels.h"
#include "screen/textScreen.h"
#include "editors/effectReference.h"
#include "editors/quickKeyReference.h"
#include "replayer/replayer.h"
#include "tests/keyScript.h"

namespace {

using namespace keyscript;

std::string text(int index, int first = 0, int count = screenColumns) {
  const QuickKeyLine& line = quickKeyReference()[static_cast<size_t>(index)];
  std::string result;
  for (int x = first; x < first + count; ++x) {
    result += static_cast<char>(cellCharacter(line[static_cast<size_t>(x)]));
  }
  return result;
}

uint8_t attribute(int index, int x) {
  return cellAttribute(quickKeyReference()[static_cast<size_t>(index)][static_cast<size_t>(x)]);
}

TEST(QuickKeyReferenceText, IsFramedByBarsAndTitles) {
  EXPECT_EQ(text(0), std::string(80, '\xDF'));
  EXPECT_EQ(attribute(0, 0), 0x7F);
  EXPECT_EQ(text(quickKeyReferenceLines - 1), std::string(80, '\xDC'));
  const std::string title = "\x11 QUICK-KEY REFERENCE \x10";
  EXPECT_NE(text(2).find(title), std::string::npos);
  const std::string hint = text(2);
  const size_t open = hint.find("\xC4\xCD\xB5");
  const size_t close = hint.find("\xC6\xCD\xC4");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  const std::string inside = hint.substr(open, close - open);
  for (const char* word : {"Arrows", "PgUp", "PgDn", "ESC"}) {
    EXPECT_NE(inside.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(trimmed(text(quickKeyReferenceLines - 5)), "end of");
  EXPECT_EQ(trimmed(text(quickKeyReferenceLines - 3)), title);
}

// The key lines of each group, read back from the text: a heading in red, a rule under it, then
// the lines that carry a key name at column 2 until the next heading.
struct Group {
  std::string heading;
  std::vector<std::string> keys;
};

std::vector<Group> readGroups() {
  std::vector<Group> groups;
  for (int i = 1; i < quickKeyReferenceLines - 1; ++i) {
    if (attribute(i, 2) == 0x74 && text(i, 2, 1) != " " && i < quickKeyReferenceLines - 5) {
      groups.push_back({trimmed(text(i)), {}});
      EXPECT_EQ(trimmed(text(i + 1)), std::string(groups.back().heading.size(), '\xC4'))
          << "the rule under " << groups.back().heading;
      ++i;
    } else if (!groups.empty() && text(i, 2, 1) != " " && i < quickKeyReferenceLines - 5) {
      const std::string keyPart = text(i, 2, 13);
      std::string key = keyPart.substr(0, keyPart.find(" ."));
      groups.back().keys.push_back(trimmed(key));
    }
  }
  return groups;
}

TEST(QuickKeyReferenceText, ListsFiveGroupsOfKeysInOrder) {
  const std::vector<Group> expected = {
      {"General Keys",
       {"ESCAPE", "CTRL-L", "CTRL-SHIFT-S", "CTRL-E", "CTRL-O", "CTRL-S", "CTRL-W", "CTRL-X", "F5/ENTER",
        "F6/CTRL-ENTER", "F7", "F8", "CTRL-G", "CTRL-P", "`", "CTRL-A", "CTRL-T", "CTRL-Z", "CTRL-Y", "CTRL-D",
        "CTRL-I", "CTRL-M", "<", ">", "KEYPAD 1-9", "ALT 1-9", "+", "-", "'", ";", "SHIFT-F9",
        "SHIFT-F10", "]", "[", "*", "CTRL-K", "SHIFT-1", "SHIFT-4"}},
      {"Pattern Editor Keys",
       {"/", "F11", "TAB", "Shift-TAB", "PAGE-UP", "PAGE-DOWN", "INSERT", "DELETE", "F1", "F2",
        "F3", "F4", ",", ".", "F9", "F10", "CTRL-R", "SPACE", "ALT-F9", "ALT-F10", "ALT-Q",
        "ALT-A", "ALT-J", "ALT-S", "ALT-Z", "ALT-F", "ALT-G"}},
      {"Instrument Editor Keys",
       {"CURSOR DOWN", "CURSOR UP", "CURSOR RIGHT", "CURSOR LEFT", "TAB", "Shift-TAB", "ENTER",
        "NOTE KEYS", "CTRL-C", "CTRL-V", "F3", "F4", "DELETE", "CTRL-R", "SPACE"}},
      {"Order Editor Keys",
       {"CURSOR DOWN", "CURSOR UP", "CURSOR RIGHT", "CURSOR LEFT", "INSERT", "DELETE", "\\"}},
      {"Instrument Library Keys",
       {"CTRL-I/ESCAPE", "CURSOR DOWN", "CURSOR UP", "CURSOR RIGHT", "CURSOR LEFT", "NOTES", "A",
        "N/INSERT", "DELETE", "L", "I", "E", "}", "{"}},
  };
  const std::vector<Group> groups = readGroups();
  ASSERT_EQ(groups.size(), expected.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    EXPECT_EQ(groups[g].heading, expected[g].heading);
    EXPECT_EQ(groups[g].keys, expected[g].keys) << expected[g].heading;
  }
}

TEST(QuickKeyReferenceText, QuotesItsThreeFamousLines) {
  std::vector<std::string> lines;
  for (int i = 0; i < quickKeyReferenceLines; ++i) lines.push_back(trimmed(text(i)));
  for (const char* quoted : {"ESCAPE ...... Exit ZAV (with confirm)",
                             "CTRL-SHIFT-S  SAVE song (ZAV 2.0 format)",
                             "CTRL-E ...... SAVE song (legacy ZAV 1.1 format)"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), quoted), lines.end()) << quoted;
  }
  EXPECT_EQ(attribute(10, 20), 0x78) << "dark grey on grey";
}

class QuickKeyReferencePage : public ::testing::Test {
 protected:
  void SetUp() override {
    helpScreen.helpTopLine = 1;
    screen.trackDisplayMaximised = false;
    replayer.playFlags = playFlagEditMode;
    replayer.speedCounter = 0;
    buildSidePanels();
    textScreen = TextScreen{};
  }
  void TearDown() override {
    helpScreen.helpTopLine = 1;
    helpScreen.effectTopLine = 1;
    helpScreen.helpPage = HelpPage::keys;
    screen.trackDisplayMaximised = false;
    EXPECT_TRUE(keyscript::scriptedKeys.empty()) << "keys left unread";
  }
};

TEST_F(QuickKeyReferencePage, ScrollsWithinItsLimits) {
  struct Case {
    int top;
    KeyCode key;
    int after;
  };
  constexpr int last = helpLastTopLine;
  const Case cases[] = {
      {1, upKey, 1},           {2, upKey, 1},           {last - 1, downKey, last},
      {last, downKey, last},   {100, pageUpKey, 59},    {42, pageUpKey, 1},
      {41, pageUpKey, 1},      {40, pageUpKey, 1},      {100, pageDownKey, 141},
      {last - 41, pageDownKey, last}, {last - 40, pageDownKey, last}, {last, pageDownKey, last},
      {100, homeKey, 1},       {100, endKey, last},     {100, 0x1E61, 100},
      {100, 0xF000, 100},      {100, 0x4838, 99},
  };
  for (const Case& c : cases) {
    helpScreen.helpTopLine = static_cast<uint16_t>(c.top);
    EXPECT_TRUE(quickKeyReferenceKey(c.key));
    EXPECT_EQ(helpScreen.helpTopLine, c.after)
        << "from " << c.top << " with key " << std::hex << c.key;
  }
  for (KeyCode leave : {escKey, f12Key, questionKey, KeyCode{0x001B}}) {
    EXPECT_FALSE(quickKeyReferenceKey(leave)) << std::hex << leave;
  }
}

TEST_F(QuickKeyReferencePage, ShowsTheBarAndFortyOneLinesOverTheLargeView) {
  std::vector<std::string> row8;
  bool maximisedInside = false;
  keyscript::start({downKey, downKey, endKey, escKey});
  keyscript::onRead = [&](int) {
    row8.push_back(keyscript::screenRow(8, 0, 80));
    maximisedInside = screen.trackDisplayMaximised;
    EXPECT_EQ(keyscript::screenRow(7, 0, 80), std::string(80, '\xDF'));
    EXPECT_EQ(screen.cursorY, hiddenCursorRow);
    EXPECT_NE(replayer.playFlags & playFlagFullScreenView, 0);
  };
  ASSERT_TRUE(dispatchKey(f12Key));
  ASSERT_EQ(row8.size(), 4u);
  EXPECT_EQ(row8[0], text(1));
  EXPECT_EQ(row8[2], text(3));
  EXPECT_EQ(row8[3], text(helpLastTopLine));
  EXPECT_EQ(keyscript::screenRow(48, 0, 80), text(quickKeyReferenceLines - 4)) << "the last row at the end of the text";
  EXPECT_TRUE(maximisedInside);
  EXPECT_FALSE(screen.trackDisplayMaximised) << "the layout comes back";
  EXPECT_EQ(replayer.playFlags & playFlagFullScreenView, 0);
  EXPECT_EQ(helpScreen.helpTopLine, helpLastTopLine) << "kept for the next opening";

  patternEditing.focusedEditor = orderEditor;
  keyscript::start({questionKey});
  keyscript::onRead = [&](int) { row8.push_back(keyscript::screenRow(8, 0, 80)); };
  ASSERT_TRUE(dispatchKey(questionKey));
  EXPECT_EQ(row8.back(), text(helpLastTopLine)) << "'?' opens it where it was left, in every window";
  EXPECT_EQ(keyscript::screenRow(16, 65, 11), "FM  TRACKER")
      << "the side panel, which the order window does not draw, has its logo back";
  patternEditing.focusedEditor = patternEditor;
}

}  // namespace

namespace {

std::string pageText(const std::vector<QuickKeyLine>& page, size_t index) {
  std::string result;
  for (const ScreenCell cell : page[index]) result += static_cast<char>(cellCharacter(cell));
  return result;
}

// The README's effect table row of an effect: its digit, name, and texts joined into one line.
std::string readmeRow(const EffectNote& note) {
  auto joined = [](std::string_view text) {
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
  };
  return "| `" + std::string(1, note.digit) + "` | " + std::string(note.name) + " | " +
         joined(note.parameter) + " | " + joined(note.atZero) + " | " + joined(note.example) +
         " |";
}

TEST(EffectReference, PageListsEveryEffectInFullWithinTheScreen) {
  const std::vector<QuickKeyLine>& page = effectReferencePage();
  EXPECT_EQ(pageText(page, 0), std::string(80, '\xDF'));
  EXPECT_EQ(pageText(page, page.size() - 1), std::string(80, '\xDC'));
  EXPECT_NE(pageText(page, 2).find("\x11 EFFECT REFERENCE \x10"), std::string::npos);
  EXPECT_NE(text(3).find("TAB"), std::string::npos) << "the key page says how to get here";
  EXPECT_NE(pageText(page, 3).find("TAB"), std::string::npos) << "and this one how to go back";

  // The headings in the order of their digits, each followed by its three labelled parts.
  std::string all;
  std::vector<std::string> headings;
  for (size_t i = 0; i < page.size(); ++i) {
    const std::string line = pageText(page, i);
    all += trimmed(line) + " ";
    if (cellAttribute(page[i][2]) == 0x74 && line[2] != ' ') headings.push_back(trimmed(line));
  }
  const std::vector<std::string> expected = {
      "1  slide up",   "2  slide down",  "3  tone slide", "5  vol+tone",  "A  vol slide",
      "C  set volume", "D  line jump",   "F  set speed",  "H  vibrato",   "I  no transp.",
      "J  arpeggio",   "K  note cut",    "M  multiplier", "Q  retrigger", "R  play riff",
      "S  note delay", "T  transpose",   "U  feedback",   "V  volume"};
  EXPECT_EQ(headings, expected);
  // Every word reaches the page: no text is cut at the screen's edge.
  auto expectOnPage = [&](std::string_view text, size_t widest) {
    for (size_t start = 0; start < text.size();) {
      const size_t end = std::min(text.find('\n', start), text.size());
      const std::string_view line = text.substr(start, end - start);
      EXPECT_LE(line.size(), widest) << line;
      EXPECT_NE(all.find(std::string(line)), std::string::npos) << line;
      start = end + 1;
    }
  };
  expectOnPage(effectReferenceIntro, 76);
  for (const EffectNote& note : effectNotes()) {
    for (std::string_view part : {note.parameter, note.atZero, note.example}) {
      expectOnPage(part, 62);
    }
  }
}

TEST(EffectReference, ReadmeTableSaysWhatThePageSays) {
  std::ifstream in(ZAV_SOURCE_DIR "/README.md");
  std::vector<std::string> rows;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| effect | name |", 0) == 0) {
      inTable = true;
    } else if (inTable && line.rfind("| `", 0) == 0) {
      rows.push_back(line);
    } else if (inTable && line.empty()) {
      break;
    }
  }
  const auto notes = effectNotes();
  ASSERT_EQ(rows.size(), notes.size()) << "the README's effect table has a row per effect";
  for (size_t k = 0; k < notes.size(); ++k) EXPECT_EQ(rows[k], readmeRow(notes[k]));
}

TEST_F(QuickKeyReferencePage, TabTurnsToTheEffectsAndBackKeepingEachPlace) {
  const int effectLines = static_cast<int>(effectReferencePage().size());
  helpScreen.helpPage = HelpPage::keys;
  helpScreen.helpTopLine = 50;
  helpScreen.effectTopLine = 1;
  EXPECT_TRUE(quickKeyReferenceKey(tabKey));
  EXPECT_EQ(helpScreen.helpPage, HelpPage::effects);
  EXPECT_TRUE(quickKeyReferenceKey(endKey));
  EXPECT_EQ(helpScreen.effectTopLine, effectLines - helpVisibleLines - 1);
  EXPECT_TRUE(quickKeyReferenceKey(downKey));
  EXPECT_EQ(helpScreen.effectTopLine, effectLines - helpVisibleLines - 1)
      << "no further than the end";
  EXPECT_TRUE(quickKeyReferenceKey(pageUpKey));
  EXPECT_EQ(helpScreen.effectTopLine, effectLines - 2 * helpVisibleLines - 1);
  EXPECT_EQ(helpScreen.helpTopLine, 50) << "the key page keeps its place";
  drawQuickKeyReference();
  EXPECT_EQ(keyscript::screenRow(8, 0, 80),
            pageText(effectReferencePage(), static_cast<size_t>(helpScreen.effectTopLine)));
  EXPECT_TRUE(quickKeyReferenceKey(tabKey));
  EXPECT_EQ(helpScreen.helpPage, HelpPage::keys);
  drawQuickKeyReference();
  EXPECT_EQ(keyscript::screenRow(8, 0, 80), text(50));

  // Leaving on the effect page opens there again.
  keyscript::start({tabKey, escKey});
  ASSERT_TRUE(dispatchKey(f12Key));
  EXPECT_EQ(helpScreen.helpPage, HelpPage::effects);
  std::string row9;
  keyscript::start({escKey});
  keyscript::onRead = [&](int) { row9 = keyscript::screenRow(9, 0, 80); };
  ASSERT_TRUE(dispatchKey(f12Key));
  EXPECT_EQ(row9,
            pageText(effectReferencePage(), static_cast<size_t>(helpScreen.effectTopLine) + 1));
}

}  // namespace
