// The instrument editor's keys and mouse targets: item movement, value steps and typed values,
// instrument selection, the copy buffers and the wipe.
#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "editors/editorFocus.h"
#include "audio/audioOutput.h"
#include "editors/editorLinks.h"
#include "editors/instrumentEditor.h"
#include "editors/instrumentItems.h"
#include "editors/patternView.h"
#include "editors/riffView.h"
#include "replayer/replayer.h"
#include "screen/input.h"
#include "screen/playback.h"
#include "screen/prompts.h"
#include "tune/edits.h"
#include "tune/riffViews.h"

namespace {

Instrument& current() { return tune.instrument(selection.currentInstrument); }

int currentAlgorithm() { return current().algorithm & 7; }

// The item under the cursor, pulled into the algorithm's range as the drawing would.
const ItemDescriptor& currentItem() {
  return itemDescriptor(currentAlgorithm(), instrumentEditing.instrumentItem);
}

// A drum is a two-operator voice of the chip's percussion mode. Choosing a drum for a
// four-operator instrument gives it the connection its first pair has there (2 -> 1, or side by
// side for algorithm 6); a drum's algorithm stays 0 or 1 (stepping or typing past 1 stops at 1);
// a MIDI instrument plays no drum.
void keepDrumRules(Instrument& changed, InstrumentField field) {
  if (field == fieldAlgorithm) {
    if (changed.algorithm == midiAlgorithm) {
      changed.drum = drumNone;
    } else if (isDrumKind(changed.drum) && changed.algorithm >= 2) {
      changed.algorithm = 1;
    }
  } else if (field == fieldDrum && isDrumKind(changed.drum) && changed.algorithm >= 2 &&
             changed.algorithm < midiAlgorithm) {
    changed.algorithm = changed.algorithm == 6 ? 1 : 0;
  }
}

// The current instrument's settings change in a copy that goes in through the edit layer.
template <class Change>
void changeCurrent(std::string_view name, Change change) {
  AudioStateLock lock;
  Instrument changed;
  copyInstrumentSettings(current(), changed);
  change(changed);
  setInstrumentSettings(selection.currentInstrument, changed, name);
}

// Sets an item's value.
void setItemValue(const ItemDescriptor& item, uint8_t value) {
  changeCurrent(stepName::instrumentItem, [&](Instrument& changed) {
    if (uint8_t* byte = fieldByte(changed, item.field)) *byte = value;
    keepDrumRules(changed, item.field);
  });
}

// Adds delta to an item's value within 0 to count - 1.
void stepValue(const ItemDescriptor& item, int delta) {
  AudioStateLock lock;
  const uint8_t* byte = fieldByte(current(), item.field);
  if (byte == nullptr || item.count == 0) return;
  setItemValue(item, static_cast<uint8_t>(std::clamp(*byte + delta, 0, item.count - 1)));
}

// The operator that an item edits, or -1 for the channel items.
int itemOperator(int item) {
  if (item < 12) return 0;
  if (item < 24) return 1;
  if (item >= 28 && item < 40) return 2;
  if (item >= 40 && item < 52) return 3;
  return -1;
}

// The target (instrument number, 0 the copy buffer) gets its own copy of the source's riff. When
// memory runs out the copy completes without the riff, and the error is shown once the lock is
// released.
void copyWithOwnRiff(const Instrument& source, int target, std::string_view name) {
  bool riffLost;
  {
    AudioStateLock lock;
    setInstrument(target, source, name);
    const Instrument& copied = target == 0 ? tune.instrumentBuffer : tune.instrument(target);
    riffLost = source.riff && !copied.riff;
  }
  if (riffLost) postMessage(std::string(riffMemoryMessage));
}

void selectInstrument(int number) {
  endNameEditing();
  if (number < 1 || number > instrumentCount) return;
  // The instrument riff view moves along to the newly selected instrument's riff: leaving the old
  // one gives the instrument editor the focus, entering the new one the pattern editor again.
  bool riffView;
  RiffViewFocus focus = RiffViewFocus::unchanged;
  {
    AudioStateLock lock;
    riffView = selection.currentPattern == instrumentRiffSlot;
    if (riffView) focus = toggleInstrumentRiffEdit();
  }
  followRiffViewFocus(focus);
  bool riffLost = false;
  {
    AudioStateLock lock;
    selection.currentInstrument = number;
    if (riffView) {
      focus = toggleInstrumentRiffEdit();
      riffLost = selection.currentPattern != instrumentRiffSlot;
    }
  }
  followRiffViewFocus(focus);
  if (riffLost) postMessage(std::string(riffMemoryMessage));
}

// The item whose 24-cell label area holds the cell, in the table shown now; -1 for none.
int itemAt(int column, int row) {
  const int algorithm = currentAlgorithm();
  const int shown = shownItem(algorithm, instrumentEditing.instrumentItem);
  const ItemTable& table = *itemPlace(algorithm, shown).table;
  const bool secondPage = algorithm != midiAlgorithm && onSecondPage(shown);
  const int base = secondPage ? secondPairFirstItem : 0;
  const ItemDescriptor& drum = drumItemDescriptor;
  if (algorithm != midiAlgorithm && !secondPage && row == drum.y && column >= drum.x &&
      column < drum.x + 24)
    return drumItem;
  for (int k = 0; k < itemTableRows; ++k) {
    const ItemDescriptor& item = table[k];
    if (item.count == 0 || item.y != row || column < item.x || column >= item.x + 24) continue;
    const int index = base + k;
    return index <= itemRange(algorithm) ? index : -1;
  }
  return -1;
}

}  // namespace

void instrumentItemUp(uint16_t) {
  const bool fm = currentAlgorithm() != midiAlgorithm;
  uint16_t& item = instrumentEditing.instrumentItem;
  if (item == drumItem) {
    item = 27;
    return;
  }
  if (item == secondPairFirstItem && fm) {
    item = drumItem;
    return;
  }
  if (item > 0) {
    --item;
    return;
  }
  instrumentEditing.nameEditing = true;
  instrumentEditing.nameCursor = current().nameLength;
}

void instrumentItemDown(uint16_t) {
  const int algorithm = currentAlgorithm();
  uint16_t& item = instrumentEditing.instrumentItem;
  if (instrumentEditing.nameEditing) {
    endNameEditing();
  } else if (item == 27 && algorithm != midiAlgorithm) {
    item = drumItem;
  } else if (item == drumItem) {
    if (algorithm >= 2 && algorithm < midiAlgorithm) item = secondPairFirstItem;
  } else if (item < itemRange(algorithm)) {
    ++item;
  }
}

void instrumentValueDown(uint16_t) {
  if (instrumentEditing.nameEditing) {
    if (instrumentEditing.nameCursor > 0) --instrumentEditing.nameCursor;
  } else {
    stepValue(currentItem(), -1);
  }
}

void instrumentValueUp(uint16_t) {
  if (instrumentEditing.nameEditing) {
    if (instrumentEditing.nameCursor < current().nameLength) ++instrumentEditing.nameCursor;
  } else {
    stepValue(currentItem(), +1);
  }
}

void nextOperator(uint16_t) {
  endNameEditing();
  const int item = instrumentEditing.instrumentItem;
  if (item < 12 || (item >= 28 && item < 40)) {
    instrumentEditing.instrumentItem = static_cast<uint16_t>(item + 12);
  } else if (item < 24) {
    instrumentEditing.instrumentItem =
        static_cast<uint16_t>(currentAlgorithm() >= 2 ? item + 16 : item - 12);
  } else if (item >= 40 && item < 52) {
    instrumentEditing.instrumentItem = static_cast<uint16_t>(item - 40);
  }
}

void previousOperator(uint16_t) {
  if (instrumentEditing.nameEditing) return;
  const int item = instrumentEditing.instrumentItem;
  if (item < 12) {
    instrumentEditing.instrumentItem =
        static_cast<uint16_t>(currentAlgorithm() >= 2 ? item + 40 : item + 12);
  } else if (item < 24 || (item >= 40 && item < 52)) {
    instrumentEditing.instrumentItem = static_cast<uint16_t>(item - 12);
  } else if (item >= 28 && item < 40) {
    instrumentEditing.instrumentItem = static_cast<uint16_t>(item - 16);
  }
}

void instrumentHome(uint16_t) {
  if (instrumentEditing.nameEditing) {
    instrumentEditing.nameCursor = 0;
  } else {
    instrumentEditing.instrumentItem =
        onSecondPage(instrumentEditing.instrumentItem) ? secondPairFirstItem : 0;
  }
}

void instrumentEnd(uint16_t) {
  if (instrumentEditing.nameEditing) {
    instrumentEditing.nameCursor = current().nameLength;
  } else if (!onSecondPage(instrumentEditing.instrumentItem)) {
    instrumentEditing.instrumentItem = 27;
  } else {
    instrumentEditing.instrumentItem = currentAlgorithm() >= 4 ? 54 : 52;
  }
}

namespace {

// The digits are shown (and heard) in the instrument as they are typed; the value they end with
// goes in through the edit layer as one step.
Task<> typeItemValue(const ItemDescriptor* itemPointer, uint8_t* byte) {
  const ItemDescriptor& item = *itemPointer;
  const uint8_t old = *byte;
  {
    AudioStateLock lock;
    replayer.playFlags |= playFlagValueEntry;
    *byte = 0;
  }
  for (;;) {
    drawInstrumentEditor();
    const KeyCode key = co_await nextKey();
    const uint8_t character = keyCharacter(key);
    AudioStateLock lock;
    if (character == 0x1B) {
      *byte = old;
      break;
    }
    if (character == 0x0D) break;
    if (character == 0x08) {
      *byte = static_cast<uint8_t>(*byte / 10);
    } else if (character >= '0' && character <= '9') {
      // A digit that would leave the range is ignored; the value stays as it was.
      const int next = *byte * 10 + (character - '0');
      if (next < item.count) *byte = static_cast<uint8_t>(next);
    }
  }
  uint8_t typed;
  {
    AudioStateLock lock;
    replayer.playFlags &= static_cast<uint16_t>(~playFlagValueEntry);
    typed = *byte;
    *byte = old;
  }
  setItemValue(item, typed);
}

Task<> wipeInstrument() {
  const bool yes = co_await ask(std::string(wipeInstrumentQuestion));
  if (!yes) co_return;
  // A playing song goes on with the silent instrument. A wiped instrument differs from a new one:
  // no volume, no name, riff speed and MIDI octave 0; its riff goes.
  Instrument wiped;
  clearInstrument(wiped);
  wiped.volume = 0;
  wiped.nameLength = 0;
  std::fill(std::begin(wiped.name), std::end(wiped.name), '\0');
  wiped.riffSpeed = 0;
  wiped.midiOctave = 0;
  setInstrument(selection.currentInstrument, wiped, stepName::instrumentWipe);
}

}  // namespace

void enterInstrumentValue(uint16_t) {
  if (instrumentEditing.nameEditing) {
    endNameEditing();
  } else {
    enterItemValue();
  }
}

void enterItemValue() {
  const ItemDescriptor& item = currentItem();
  uint8_t* byte = fieldByte(current(), item.field);
  if (item.count == 0 || byte == nullptr) return;
  if (item.count == 2) {
    setItemValue(item, *byte != 0 ? 0 : 1);
    return;
  }
  startTask(typeItemValue(&item, byte));
}

void deleteInstrument(uint16_t) {
  if (instrumentEditing.nameEditing) return;
  startTask(wipeInstrument());
}

void copyInstrument(uint16_t) {
  copyWithOwnRiff(current(), 0, stepName::instrumentCopy);
}

void pasteInstrument(uint16_t) {
  copyWithOwnRiff(tune.instrumentBuffer, selection.currentInstrument, stepName::instrumentPaste);
}

void copyOperator(uint16_t) {
  if (instrumentEditing.nameEditing || currentAlgorithm() == midiAlgorithm) return;
  const int op = itemOperator(instrumentEditing.instrumentItem);
  if (op >= 0) instrumentEditing.operatorClipBuffer = current().operators[op];
}

void pasteOperator(uint16_t) {
  if (instrumentEditing.nameEditing || currentAlgorithm() == midiAlgorithm) return;
  const int op = itemOperator(instrumentEditing.instrumentItem);
  if (op < 0) return;
  changeCurrent(stepName::operatorPaste, [&](Instrument& changed) {
    changed.operators[op] = instrumentEditing.operatorClipBuffer;
  });
}

void toggleInstrumentRiffDisplay(uint16_t) { toggleInstrumentRiffView(); }

void previousInstrument(uint16_t) { selectInstrument(selection.currentInstrument - 1); }

void nextInstrument(uint16_t) { selectInstrument(selection.currentInstrument + 1); }

void endNameEditing() {
  instrumentEditing.nameEditing = false;
  endTyping();
}

void resetInstrumentEditorForNewTune() {
  instrumentEditing.instrumentItem = 0;
  instrumentEditing.nameEditing = false;
  instrumentEditing.nameCursor = 0;
  instrumentEditing.operatorClipBuffer = OperatorSettings{};
}

bool instrumentItemsMouseClick(int column, int row) {
  if (row < 5 || row > 19 || column < 2 || column > 51) return false;
  const int item = itemAt(column, row);
  if (item < 0) return false;
  endNameEditing();
  switchEditor(instrumentEditor);
  instrumentEditing.instrumentItem = static_cast<uint16_t>(item);
  return true;
}

bool instrumentItemsMouseDrag(int column, int row, int steps) {
  if (row < 5 || row > 19 || column < 2 || column > 51) return false;
  const int item = itemAt(column, row);
  if (item < 0 || item != shownItem(currentAlgorithm(), instrumentEditing.instrumentItem))
    return false;
  stepValue(currentItem(), steps);
  return true;
}

bool instrumentItemsMouseWheel(int column, int row, int direction) {
  if (row < 5 || row > 19 || column < 2 || column > 51 || direction == 0) return false;
  const int item = itemAt(column, row);
  if (item < 0) return false;
  endNameEditing();
  // Away from the user (direction -1) raises the value.
  stepValue(itemDescriptor(currentAlgorithm(), item), -direction);
  return true;
}

bool instrumentNameMouseClick(int column, int row) {
  if (row != 3 || column < 24 || column > 47) return false;
  patternEditing.focusedEditor = instrumentEditor;
  instrumentEditing.nameEditing = true;
  instrumentEditing.nameCursor =
      static_cast<uint16_t>(std::min<int>(column - 24, current().nameLength));
  return true;
}
