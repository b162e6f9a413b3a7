// The quick-key reference: its text, built once from one table of keys per group, the effect
// page built from the effect table, and their scrolling over the large track view.
#include "editors/quickKeyReference.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "screen/input.h"
#include "screen/task.h"
#include "editors/effectReference.h"
#include "editors/fullScreenView.h"

HelpScreen helpScreen;

namespace {

// Each key's text is its description, a '\n' starting each further line of it.
struct QuickKey {
  std::string_view key;
  std::string_view text;
};

constexpr QuickKey generalKeys[] = {
    {"ESCAPE", "Exit ZAV (with confirm)"},
    {"CTRL-L",
     "LOAD song through ZAV's file requester\n"
     "Playing stops; files of other trackers are refused, and a\n"
     "damaged file leaves the song in memory as it was"},
    {"CTRL-SHIFT-S", "SAVE song (ZAV 2.0 format)"},
    {"CTRL-E", "SAVE song (legacy ZAV 1.1 format)"},
    {"CTRL-O",
     "LOAD song through the system's open dialog\n"
     "(a click on the file name box does the same)"},
    {"CTRL-S",
     "SAVE song (ZAV 2.0 format) to the file it was last loaded\n"
     "from or saved to; the first time, or when that file is gone,\n"
     "through the system's save dialog (asks before overwriting)"},
    {"CTRL-W",
     "RECORD to a WAV file: choose the file, then play the song;\n"
     "stopping finishes the file, CTRL-W again cancels it"},
    {"CTRL-X", "EXPORT the song to a VGM file, in the background"},
    {"F5/ENTER",
     "PLAY song from the current order position\n"
     "(ENTER plays in the pattern and order editors)"},
    {"F6/CTRL-ENTER", "PLAY the current pattern over and over"},
    {"F7", "PLAY song from the cursor line of the current pattern"},
    {"F8", "STOP playing and silence every channel"},
    {"CTRL-G",
     "LOAD instrument file (.INS, .SBI, .OPLI, or a 12-byte one\n"
     "of another tracker); a bank (.IBK, .OP2, .WOPL, .BNK, .TMB,\n"
     ".AD, .OPL) or a tune (.ZAV) lists its instruments to play\n"
     "and choose. SHIFT: the system's dialog"},
    {"CTRL-P",
     "SAVE the current instrument (.INS); with SHIFT through the\n"
     "system's save dialog"},
    {"`", "Next editor: pattern, instrument, order, pattern ..."},
    {"CTRL-A", "CLEAR everything: a new, empty song (with confirm)"},
    {"CTRL-T", "CLEAR the song but keep the instruments (with confirm)"},
    {"CTRL-Z", "UNDO the last change to the song (again and again)"},
    {"CTRL-Y", "REDO what was undone (CTRL-SHIFT-Z too)"},
    {"CTRL-D",
     "Edit the song's description, 22 lines of text stored with\n"
     "the song (ESC or CTRL-D leaves)"},
    {"CTRL-I", "Open the instrument library"},
    {"CTRL-M",
     "Choose the MIDI input port and the channels that take\n"
     "notes from the MIDI keyboard"},
    {"<", "Master volume down"},
    {">", "Master volume up"},
    {"KEYPAD 1-9", "Switch channel 1-9 off or on again"},
    {"ALT 1-9", "Switch channel 1-9 off or on again"},
    {"+",
     "Next pattern (or next riff, up to 99 or R9); while the song\n"
     "plays, the next order entry (also =)"},
    {"-",
     "Previous pattern (or riff, down to 0 or R0); while the song\n"
     "plays, the previous order entry"},
    {"'",
     "Next order entry: shows its pattern (a jump marker is\n"
     "followed); while the song plays, as +"},
    {";",
     "Previous order entry: shows its pattern; while the song\n"
     "plays, as -"},
    {"SHIFT-F9", "BPM down (46-300); the tick rate shows in Hertz"},
    {"SHIFT-F10", "BPM up (hold SHIFT to see the BPM in the speed field)"},
    {"]", "Next instrument"},
    {"[", "Previous instrument"},
    {"*", "Slow timer mode (about 18.2 Hz) or back to normal"},
    {"CTRL-K",
     "Percussion mode on or off: the chip's five drums play in\n"
     "the place of channels 7-9's operators 3-4 (PERC shows)"},
    {"SHIFT-1", "CRT effect on or off"},
    {"SHIFT-4", "Bass boost on or off"},
};

constexpr QuickKey patternEditorKeys[] = {
    {"/",
     "Edit mode on or off: with edit mode off the keys only play\n"
     "notes (the cursor is then an underline)"},
    {"F11", "Large or normal track view"},
    {"TAB", "Next channel"},
    {"Shift-TAB", "Previous channel"},
    {"PAGE-UP", "16 lines up"},
    {"PAGE-DOWN", "16 lines down"},
    {"INSERT",
     "Insert an empty line in the cursor's channel; the last line\n"
     "is lost (not while playing)"},
    {"DELETE",
     "Delete the line in the cursor's channel; the lines below\n"
     "move up (not while playing)"},
    {"F1",
     "Mark the start of a range; again at its end: copy the range\n"
     "and put the cursor back at its start"},
    {"F2",
     "Paste the copied range at the cursor (cut at line 63 and\n"
     "at channel 9)"},
    {"F3", "Copy the whole pattern"},
    {"F4", "Paste the whole pattern copied with F1 or F3"},
    {",", "Octave down"},
    {".", "Octave up"},
    {"F9", "Speed down (1-31 ticks a line)"},
    {"F10", "Speed up"},
    {"CTRL-R",
     "Show the riff partner of this pattern, or back (not while\n"
     "playing); in an instrument riff: back to the instrument"},
    {"SPACE",
     "Stop all sound; in edit mode wipe what the cursor is on and\n"
     "move down a line"},
    {"ALT-F9", "Switch the cursor's channel off or on again"},
    {"ALT-F10",
     "Solo the cursor's channel; again: the channels that played\n"
     "before come back"},
    {"ALT-Q",
     "Block up a semitone (with SHIFT: an octave). The block: the\n"
     "marked range, or the cursor's channel with no mark"},
    {"ALT-A", "Block down a semitone (with SHIFT: an octave)"},
    {"ALT-J",
     "Interpolate: between the block's first and last line, the\n"
     "effect of both with its parameter going evenly"},
    {"ALT-S", "The block's notes take the current instrument"},
    {"ALT-Z", "Cut: copy the block (as F1) and clear it"},
    {"ALT-F", "Expand the block: an empty line after each line"},
    {"ALT-G", "Shrink the block: every other line, gathered at its top"},
};

constexpr QuickKey instrumentEditorKeys[] = {
    {"CURSOR DOWN", "Next item (or leave the name)"},
    {"CURSOR UP", "Previous item; from the first item: edit the name"},
    {"CURSOR RIGHT", "Value up"},
    {"CURSOR LEFT", "Value down"},
    {"TAB", "Same item of the next operator"},
    {"Shift-TAB", "Same item of the previous operator"},
    {"ENTER",
     "Type the value with digits: ENTER keeps it, ESC restores\n"
     "the old one; on an ON/OFF item ENTER switches it"},
    {"NOTE KEYS", "Play the instrument on the cursor's channel"},
    {"CTRL-C", "Copy operator"},
    {"CTRL-V", "Paste operator"},
    {"F3", "Copy instrument (riff included)"},
    {"F4", "Paste instrument"},
    {"DELETE", "Wipe the instrument (with confirm)"},
    {"CTRL-R", "Edit the instrument's riff in the pattern editor"},
    {"SPACE", "Stop all sound"},
};

constexpr QuickKey orderEditorKeys[] = {
    {"CURSOR DOWN",
     "Next entry, and show its pattern; below the last entry is\n"
     "the empty row where INSERT adds one at the end"},
    {"CURSOR UP", "Previous entry, and show its pattern"},
    {"CURSOR RIGHT", "Pattern number up (or the jump marker's target)"},
    {"CURSOR LEFT", "Pattern number down (or the jump marker's target)"},
    {"INSERT",
     "Insert pattern 0 at the cursor, up to 100 entries\n"
     "(not while playing)"},
    {"DELETE",
     "Delete the entry at the cursor; the first entry of a list\n"
     "of one becomes pattern 0 (not while playing)"},
    {"\\",
     "Jump marker on or off: playing goes on at the entry it\n"
     "names (set with CURSOR LEFT and RIGHT) or stops past the\n"
     "end of the list; the first entry can't be one"},
};

constexpr QuickKey libraryKeys[] = {
    {"CTRL-I/ESCAPE", "Leave the library (asks whether to keep any changes)"},
    {"CURSOR DOWN", "Next category or instrument"},
    {"CURSOR UP", "Previous category or instrument"},
    {"CURSOR RIGHT",
     "Into the instruments of the category (also ENTER); ENTER\n"
     "there keeps the instrument heard"},
    {"CURSOR LEFT", "Back to the categories"},
    {"NOTES", "Play the instrument under the cursor"},
    {"A", "Rename the category or instrument"},
    {"N/INSERT", "New category"},
    {"DELETE", "Delete the category or instrument (with confirm)"},
    {"L", "Store the current instrument in the category"},
    {"I",
     "Import every instrument of a file or bank into the category;\n"
     "when this shelf is full, onto the next one (with confirm)"},
    {"E", "Export the category as a WOPL bank (.wopl) for other programs"},
    {"}",
     "Next shelf: the next library file (ZAV2.BNK ...), after the\n"
     "last a new one (with confirm); asks about unkept changes first"},
    {"{", "Previous shelf (asks about unkept changes first)"},
};
struct QuickKeyGroup {
  std::string_view heading;
  std::span<const QuickKey> keys;
};

constexpr QuickKeyGroup groups[] = {
    {"General Keys", generalKeys},
    {"Pattern Editor Keys", patternEditorKeys},
    {"Instrument Editor Keys", instrumentEditorKeys},
    {"Order Editor Keys", orderEditorKeys},
    {"Instrument Library Keys", libraryKeys},
};
static_assert(std::size(groups) == 5);

// The lines the text takes: the bar, a blank, the title, the hint; per group its heading, its
// rule, a blank and the lines of each key, two blanks; then the closing five ("end of", the
// title again and the bar, with blanks between).
constexpr int countReferenceLines() {
  int lines = 4;
  for (const QuickKeyGroup& group : groups) {
    lines += 2 + 2;
    for (const QuickKey& key : group.keys) {
      lines += 2;
      for (char c : key.text) lines += c == '\n' ? 1 : 0;
    }
  }
  return lines + 5;
}
static_assert(countReferenceLines() == quickKeyReferenceLines,
              "quickKeyReferenceLines (and helpLastTopLine) must be the lines the key tables take");

constexpr uint8_t textAttribute = 0x78;     // dark grey on grey
constexpr uint8_t headingAttribute = 0x74;  // red on grey
constexpr uint8_t titleAttribute = 0x70;
constexpr uint8_t barAttribute = 0x7F;
constexpr std::string_view title = "\x11 QUICK-KEY REFERENCE \x10";
constexpr std::string_view scrollHint =
    "\xC4\xCD\xB5 Arrows, PgUp and PgDn scroll - ESC exits \xC6\xCD\xC4";
constexpr std::string_view effectTitle = "\x11 EFFECT REFERENCE \x10";
constexpr std::string_view toEffectsHint =
    "TAB turns to the effect reference: what effects 1-9 and A-V do";
constexpr std::string_view toKeysHint = "TAB turns back to the keys";

// A key line: the key name from column 2, a space and dots up to column 14, a space, and the
// description from column 16, where its further lines start too.
constexpr int keyColumn = 2;
constexpr int dotsEnd = keyColumn + 13;  // the space before the description
constexpr int descriptionColumn = dotsEnd + 1;

// The lines at the end, counted back from the last: the bottom bar, the title again, "end of".
constexpr int endOfLine = quickKeyReferenceLines - 5;
constexpr int closingTitleLine = quickKeyReferenceLines - 3;

void put(QuickKeyLine& line, int column, std::string_view text, uint8_t attribute) {
  for (char c : text) {
    if (column >= screenColumns) return;
    line[static_cast<size_t>(column++)] = makeCell(static_cast<uint8_t>(c), attribute);
  }
}

QuickKeyLine blankLine() {
  QuickKeyLine line;
  line.fill(makeCell(' ', textAttribute));
  return line;
}

std::array<QuickKeyLine, quickKeyReferenceLines> buildReference() {
  std::array<QuickKeyLine, quickKeyReferenceLines> lines;
  lines.fill(blankLine());
  lines[0].fill(makeCell(0xDF, barAttribute));
  put(lines[2], keyColumn, title, titleAttribute);
  put(lines[2], screenColumns - 2 - static_cast<int>(scrollHint.size()), scrollHint,
      textAttribute);
  put(lines[3], keyColumn, toEffectsHint, textAttribute);
  size_t next = 4;
  // Whatever the table says, the text stays within its lines and leaves the closing ones alone.
  auto take = [&]() -> QuickKeyLine* {
    return next < static_cast<size_t>(endOfLine) ? &lines[next++] : nullptr;
  };
  for (const QuickKeyGroup& group : groups) {
    if (QuickKeyLine* line = take()) put(*line, keyColumn, group.heading, headingAttribute);
    if (QuickKeyLine* line = take()) {
      put(*line, keyColumn, std::string(group.heading.size(), '\xC4'), textAttribute);
    }
    for (const QuickKey& key : group.keys) {
      take();  // a blank line before each key
      std::string_view text = key.text;
      bool first = true;
      while (!text.empty() || first) {
        const size_t end = std::min(text.find('\n'), text.size());
        if (QuickKeyLine* line = take()) {
          if (first) {
            put(*line, keyColumn, key.key, textAttribute);
            std::string dots;
            for (int column = keyColumn + static_cast<int>(key.key.size()) + 1; column < dotsEnd;
                 ++column) {
              dots += '.';
            }
            put(*line, dotsEnd - static_cast<int>(dots.size()), dots, textAttribute);
          }
          put(*line, descriptionColumn, text.substr(0, end), textAttribute);
        }
        text.remove_prefix(std::min(end + 1, text.size()));
        first = false;
      }
    }
    take();  // two blank lines between groups
    take();
  }
  put(lines[endOfLine], (screenColumns - 6) / 2, "end of", textAttribute);
  put(lines[closingTitleLine], (screenColumns - static_cast<int>(title.size())) / 2, title,
      headingAttribute);
  lines[quickKeyReferenceLines - 1].fill(makeCell(0xDC, barAttribute));
  return lines;
}

// Puts text from column on, a line at each '\n', taking lines from the end of the page.
void putLines(std::vector<QuickKeyLine>& page, int column, std::string_view text,
              uint8_t attribute) {
  for (;;) {
    const size_t end = std::min(text.find('\n'), text.size());
    page.push_back(blankLine());
    put(page.back(), column, text.substr(0, end), attribute);
    if (end == text.size()) return;
    text.remove_prefix(end + 1);
  }
}

// The title, the intro, then each effect: its digit and name as a heading, and the parameter,
// the parameter 00 and an example under it, labelled at column 5 with their text at column 16.
std::vector<QuickKeyLine> buildEffectPage() {
  constexpr int labelColumn = 5;
  std::vector<QuickKeyLine> page(4, blankLine());
  page[0].fill(makeCell(0xDF, barAttribute));
  put(page[2], keyColumn, effectTitle, titleAttribute);
  put(page[2], screenColumns - 2 - static_cast<int>(scrollHint.size()), scrollHint,
      textAttribute);
  put(page[3], keyColumn, toKeysHint, textAttribute);
  page.push_back(blankLine());
  putLines(page, keyColumn, effectReferenceIntro, textAttribute);
  for (const EffectNote& note : effectNotes()) {
    page.push_back(blankLine());
    page.push_back(blankLine());
    put(page.back(), keyColumn, std::string_view(&note.digit, 1), headingAttribute);
    put(page.back(), labelColumn, note.name, headingAttribute);
    const std::pair<std::string_view, std::string_view> parts[] = {
        {"Parameter", note.parameter}, {"At 00", note.atZero}, {"Example", note.example}};
    for (const auto& [label, text] : parts) {
      const size_t first = page.size();
      putLines(page, descriptionColumn, text, textAttribute);
      put(page[first], labelColumn, label, textAttribute);
    }
  }
  // Closed as the key page is: two blank lines, "end of", the title again, the bottom bar.
  page.push_back(blankLine());
  page.push_back(blankLine());
  page.push_back(blankLine());
  put(page.back(), (screenColumns - 6) / 2, "end of", textAttribute);
  page.push_back(blankLine());
  page.push_back(blankLine());
  put(page.back(), (screenColumns - static_cast<int>(effectTitle.size())) / 2, effectTitle,
      headingAttribute);
  page.push_back(blankLine());
  page.push_back(blankLine());
  page.back().fill(makeCell(0xDC, barAttribute));
  return page;
}

// Keys taken by their scan code, so the keypad's 8, 2, 9, 3, 7 and 1 scroll like the keys they
// share their scan codes with.
constexpr uint8_t scanUp = 0x48;
constexpr uint8_t scanDown = 0x50;
constexpr uint8_t scanPageUp = 0x49;
constexpr uint8_t scanPageDown = 0x51;
constexpr uint8_t scanHome = 0x47;
constexpr uint8_t scanEnd = 0x4F;
constexpr uint8_t scanF12 = 0x86;
constexpr uint8_t scanTab = 0x0F;

// The page shown: its lines and its first scrolling line.
static_assert(helpLastTopLine == quickKeyReferenceLines - helpVisibleLines - 1);

struct ShownPage {
  const QuickKeyLine* lines;
  int count;
  uint16_t& topLine;
};

ShownPage shownPage() {
  if (helpScreen.helpPage == HelpPage::effects) {
    const std::vector<QuickKeyLine>& page = effectReferencePage();
    return {page.data(), static_cast<int>(page.size()), helpScreen.effectTopLine};
  }
  return {quickKeyReference().data(), quickKeyReferenceLines, helpScreen.helpTopLine};
}

}  // namespace

const std::array<QuickKeyLine, quickKeyReferenceLines>& quickKeyReference() {
  static const std::array<QuickKeyLine, quickKeyReferenceLines> lines = buildReference();
  return lines;
}

const std::vector<QuickKeyLine>& effectReferencePage() {
  static const std::vector<QuickKeyLine> page = buildEffectPage();
  return page;
}

void drawQuickKeyReference() {
  const ShownPage page = shownPage();
  std::copy(page.lines[0].begin(), page.lines[0].end(), &textScreen.at(0, helpBarRow));
  for (int k = 0; k < helpVisibleLines; ++k) {
    const int index = page.topLine + k;
    if (index >= page.count) {
      std::fill_n(&textScreen.at(0, helpBarRow + 1 + k), screenColumns,
                  makeCell(' ', textAttribute));
      continue;
    }
    const QuickKeyLine& line = page.lines[index];
    std::copy(line.begin(), line.end(), &textScreen.at(0, helpBarRow + 1 + k));
  }
}

bool quickKeyReferenceKey(KeyCode code) {
  const uint8_t character = keyCharacter(code);
  if (character == 0x1B || character == '?' || keyScan(code) == scanF12) return false;
  if (character == 0x09 && keyScan(code) == scanTab) {
    helpScreen.helpPage =
        helpScreen.helpPage == HelpPage::keys ? HelpPage::effects : HelpPage::keys;
    return true;
  }
  const ShownPage page = shownPage();
  // As far as the line above the bottom bar on the bottom row.
  const int lastTop = std::max(helpFirstTopLine, page.count - helpVisibleLines - 1);
  const int top = page.topLine;
  int wanted = top;
  switch (keyScan(code)) {
    case scanUp:
      wanted = top - 1;
      break;
    case scanDown:
      wanted = top + 1;
      break;
    // A page is the 41 lines in view. Page Up from within the first page goes to the top, so the
    // top line never falls to the bar above it.
    case scanPageUp:
      wanted = top - helpVisibleLines;
      break;
    case scanPageDown:
      wanted = top + helpVisibleLines;
      break;
    case scanHome:
      wanted = helpFirstTopLine;
      break;
    case scanEnd:
      wanted = lastTop;
      break;
    default:
      break;
  }
  page.topLine = static_cast<uint16_t>(std::clamp(wanted, helpFirstTopLine, lastTop));
  return true;
}

Task<> runQuickKeyReference() {
  const bool wasMaximised = openFullScreenView(true);
  screen.cursorY = hiddenCursorRow;
  for (;;) {
    drawQuickKeyReference();
    const KeyCode key = co_await nextKey();
    if (!quickKeyReferenceKey(key)) break;
  }
  closeFullScreenView(wasMaximised);
}

void showHelp(uint16_t) {
  startTask(runQuickKeyReference());
}
