// The instrument editor's drawing and its name editing.
#include "editors/instrumentEditor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editors/patternView.h"
#include "screen/playback.h"
#include "screen/textScreen.h"
#include "audio/audioOutput.h"
#include "editors/instrumentItems.h"
#include "screen/midiInputState.h"
#include "replayer/replayer.h"
#include "tune/edits.h"

InstrumentEditing instrumentEditing;

namespace {

constexpr int nameRow = 3;
constexpr int nameColumn = 24;
constexpr int operatorRow = 4;
constexpr uint8_t labelAttribute = 0x08;
constexpr uint8_t selectedLabelAttribute = 0x0F;
constexpr uint8_t valueAttribute = 0x08;
constexpr uint8_t enteringAttribute = 0x8F;  // blinking white while digits are typed
// The box's inside, columns 1-52 with its edges.
constexpr int boxInnerWidth = 52;
// The drum's name takes the value's cells and the bar's; the drum line the right-hand item's.
constexpr int drumNameWidth = 13;
constexpr int drumLineColumn = 28;
constexpr int drumLineWidth = 24;
constexpr uint8_t drumLineAttribute = 0x07;
constexpr uint8_t heardItemAttribute = 0x07;
constexpr uint8_t silentDrumAttribute = 0x0F;  // "Percussion off: CTRL-K" in white

bool valueEntryActive() {
  AudioStateLock lock;
  return (replayer.playFlags & playFlagValueEntry) != 0;
}

std::vector<std::string> midiOutputPorts() {
  if (midiInput.listOutputPortNames == nullptr) return {};
  return midiInput.listOutputPortNames();
}

// The port name on the Port row, in the gaps between the box's separators.
void drawPortName(const std::string& name, uint8_t attribute) {
  struct Piece {
    size_t first, length;
    int column;
  };
  static constexpr Piece pieces[] = {{0, 9, 17}, {9, 11, 27}, {20, 3, 39}, {23, 9, 43}};
  for (const Piece& piece : pieces) {
    if (name.size() <= piece.first) break;
    printField(piece.column, 5, static_cast<int>(piece.length), name.substr(piece.first, piece.length),
               attribute);
  }
}

// An item's label, value and bar: light grey for what a drum hears, dark grey otherwise (and for
// every item of a melodic voice or a MIDI instrument).
uint8_t heardAttribute(const Instrument& instrument, InstrumentField field) {
  if (instrument.drumKind() == drumNone || field == fieldNone) return labelAttribute;
  return drumHearsField(instrument, field) ? heardItemAttribute : labelAttribute;
}

struct DrumLine {
  std::string text;
  uint8_t attribute;
};

// What a drum shares: the partner whose pitch moves with it; while the tune's percussion mode is
// off, that the drum is silent and the key that switches the mode on.
DrumLine drumLine(const Instrument& instrument) {
  const DrumKind drum = instrument.drumKind();
  if (drum == drumNone) return {"", valueAttribute};
  if (!tune.percussion) return {"Percussion off: CTRL-K", silentDrumAttribute};
  const DrumKind partner = drumPartner(drum);
  if (partner == drumNone) return {"Pitch: its own", drumLineAttribute};
  return {"Pitch: with " + std::string(drumItemName(partner)), drumLineAttribute};
}

// The Drum item, on the rule between the operators and the channel items, laid out as an item
// row; with a drum chosen, the line of what it shares on the right.
void drawDrumRow(const Instrument& instrument, bool selected, bool entering) {
  std::copy_n(&screen.mainScreenCopy.at(1, drumItemRow + 1), boxInnerWidth,
              &textScreen.at(1, drumItemRow));
  const ItemDescriptor& item = drumItemDescriptor;
  const uint8_t shade = instrument.drumKind() != drumNone ? heardItemAttribute : valueAttribute;
  printText(item.x, item.y, item.label, selected ? selectedLabelAttribute : shade);
  printField(item.x + 11, item.y, drumNameWidth, drumItemName(instrument.drum),
             selected && entering ? enteringAttribute : shade);
  const DrumLine line = drumLine(instrument);
  printField(drumLineColumn, item.y, drumLineWidth, line.text, line.attribute);
}

// Row 4 from column 19 to 34: the warning that algorithms 2 and 3 play on channels 1-6 only, and
// that a four-operator or two-voice instrument plays operators 1-2 alone on channels 7-9 while
// the drums have their second pairs. Each blinks while the pattern cursor is where it applies.
void drawChannelWarning(int algorithm) {
  const bool onLastThree = selection.currentChannel >= 6;
  if (algorithm == 2 || algorithm == 3) {
    std::copy_n(&screen.mainScreenCopy.at(19, operatorRow), 1, &textScreen.at(19, operatorRow));
    textScreen.at(20, operatorRow) = makeCell(0xB4, 0x08);
    printText(21, operatorRow, "Chan 1-6 only", onLastThree ? 0x8F : 0x0F);
    textScreen.at(34, operatorRow) = makeCell(0xC3, 0x08);
  } else if (algorithm >= 4 && algorithm < midiAlgorithm && tune.percussion && onLastThree) {
    textScreen.at(19, operatorRow) = makeCell(0xB4, 0x08);
    printText(20, operatorRow, "Ops 1-2 on 7-9", 0x8F);
    textScreen.at(34, operatorRow) = makeCell(0xC3, 0x08);
  } else {
    std::copy_n(&screen.mainScreenCopy.at(19, operatorRow), 16, &textScreen.at(19, operatorRow));
  }
}

}  // namespace

void drawInstrumentEditor() {
  if (screen.trackDisplayMaximised) return;
  buildAlgorithmPanels();
  const Instrument& instrument = tune.instrument(selection.currentInstrument);
  // A value past what its item can show (a MIDI port that went away) is shown, and stored, as the
  // last one it can.
  Instrument corrected;
  bool correcting = false;
  const int algorithm = instrument.algorithm & 7;
  const bool midi = algorithm == midiAlgorithm;
  instrumentEditing.instrumentItem =
      static_cast<uint16_t>(shownItem(algorithm, instrumentEditing.instrumentItem));
  const ItemPlace place = itemPlace(algorithm, instrumentEditing.instrumentItem);
  const bool focused = patternEditing.focusedEditor == instrumentEditor;
  const bool entering = valueEntryActive();

  const bool secondPair = onSecondPage(instrumentEditing.instrumentItem);
  textScreen.at(4, operatorRow) = makeCell(secondPair ? '3' : '1', 0x0F);
  textScreen.at(49, operatorRow) = makeCell(secondPair ? '4' : '2', 0x0F);

  // The master volume panel keeps the side panel while it is held.
  bool panelHeld;
  {
    AudioStateLock lock;
    panelHeld = interfaceTimers.sidePanelHold != 0;
  }
  if (focused && !songPlaying() && !panelHeld) {
    const DrumKind drum = instrument.drumKind();
    showSidePanel(drum != drumNone ? drumPanel(drum, algorithm) : algorithmPanel(algorithm));
  }

  std::vector<std::string> ports;
  if (midi) ports = midiOutputPorts();

  for (int k = 0; k < itemTableRows; ++k) {
    const ItemDescriptor& item = (*place.table)[k];
    // The drum view: what the drum hears stands out in light grey from what it does not.
    const uint8_t shade = heardAttribute(instrument, item.field);
    printText(item.x, item.y, item.label,
              focused && k == place.row ? selectedLabelAttribute : shade);
    int count = item.count;
    if (midi && ports.empty() && item.field != fieldMidiOctave) count = 0;
    if (midi && item.field == fieldMidiPort && !ports.empty()) count = static_cast<int>(ports.size());
    int value = fieldValue(instrument, item.field);
    if (count > 0 && value >= count) {
      value = count - 1;
      if (!correcting) copyInstrumentSettings(instrument, corrected);
      correcting = true;
      if (uint8_t* byte = fieldByte(corrected, item.field)) *byte = static_cast<uint8_t>(value);
    }
    const bool onOff = item.kind == kindPlain && count == 2;
    const uint8_t attribute =
        count > 0 && !onOff && entering && k == place.row ? enteringAttribute : shade;
    printText(item.x + 11, item.y, itemValueText(item.kind, count, value), attribute);
    if (item.kind != kindMidiPort) drawLevelBar(item.x + 15, item.y, value, count - 1, shade);
  }

  if (correcting) correctInstrumentSettings(selection.currentInstrument, corrected);

  if (midi || secondPair) {
    std::copy_n(&screen.mainScreenCopy.at(1, drumItemRow), boxInnerWidth,
                &textScreen.at(1, drumItemRow));
  } else {
    drawDrumRow(instrument, focused && instrumentEditing.instrumentItem == drumItem, entering);
  }

  if (midi) {
    const std::string name = ports.empty() ? "None" : ports[std::min<size_t>(instrument.midiPort, ports.size() - 1)];
    drawPortName(name, entering && place.row == 0 ? enteringAttribute : valueAttribute);
  }

  printField(nameColumn, nameRow, instrumentNameCapacity, instrument.nameText(), 0x0F);

  if (instrumentEditing.nameEditing) {
    screen.cursorX = static_cast<uint8_t>(nameColumn + instrumentEditing.nameCursor);
    screen.cursorY = nameRow;
  } else {
    // The text cursor leaves the name once its editing ended.
    if (screen.cursorY == nameRow) screen.cursorY = hiddenCursorRow;
    drawChannelWarning(algorithm);
  }
}

namespace {

void insertNameCharacter(Instrument& instrument, char character) {
  const int cursor = std::min<int>(instrumentEditing.nameCursor, instrumentNameCapacity);
  if (cursor < instrumentNameCapacity) {
    for (int i = instrumentNameCapacity - 1; i > cursor; --i) instrument.name[i] = instrument.name[i - 1];
  }
  // At the end the character lands in the spare byte after the name, where nothing shows it.
  instrument.name[cursor] = character;
  instrumentEditing.nameCursor =
      static_cast<uint16_t>(std::min(cursor + 1, instrumentNameCapacity));
  instrument.nameLength =
      static_cast<uint8_t>(std::min<int>(instrument.nameLength + 1, instrumentNameCapacity));
}

void deleteNameCharacter(Instrument& instrument, int position) {
  if (instrument.nameLength <= position) return;
  for (int i = position; i + 1 < instrument.nameLength; ++i) instrument.name[i] = instrument.name[i + 1];
  --instrument.nameLength;
}

}  // namespace

bool nameEditingKey(KeyCode code) {
  if (!instrumentEditing.nameEditing) return false;
  const uint8_t character = keyCharacter(code);
  const bool typed = character >= 0x20 && character <= 0x7E;
  const bool backspace = character == 0x08;
  const bool remove = keyScan(code) == 0x53 && character == 0;
  if (!typed && !backspace && !remove) return false;
  // The name changes in a copy that goes in through the edit layer; the keys typed into one
  // name make one step.
  AudioStateLock lock;
  Instrument changed;
  copyInstrumentSettings(tune.instrument(selection.currentInstrument), changed);
  if (typed) {
    insertNameCharacter(changed, static_cast<char>(character));
  } else if (backspace) {
    if (instrumentEditing.nameCursor > 0)
      deleteNameCharacter(changed, --instrumentEditing.nameCursor);
  } else {
    deleteNameCharacter(changed, instrumentEditing.nameCursor);
  }
  setInstrumentSettings(selection.currentInstrument, changed, stepName::instrumentName, true);
  return true;
}
