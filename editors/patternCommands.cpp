// The pattern editor's keys: note and value entry, cursor movement, line insert and delete, the
// wipe, stepping through patterns, riffs and the order list, and the keys of all three windows.
// Every handler changes the tune or the cursor under the audio state lock: the replayer plays
// from the same cursor on the audio thread.
#include "editors/patternCommands.h"

#include <algorithm>

#include "app/hooks.h"
#include "app/textScreen.h"
#include "audio/audioOutput.h"
#include "editors/patternView.h"
#include "replayer/replayer.h"

RangeMark rangeMark;
ClipRange clipRange;
Grid patternClipBuffer;

namespace {

constexpr int lastLine = gridLines - 1;

bool isTrackRiff(int block) {
  return block >= firstTrackRiffBlock && block < firstTrackRiffBlock + trackRiffCount;
}

bool playing() {
  return speedCounter != 0;
}
bool editModeOn() {
  return (playFlags & playFlagEditMode) != 0;
}

void advance() {
  if (currentLine < lastLine) ++currentLine;
}

int wrapChannel(int channel) {
  return (channel + gridChannels) % gridChannels;
}

// Column 0: a note key or Backspace (key off) writes the note and advances.
void enterNote(PatternItem& item, uint8_t character) {
  if (character == 8) {
    item.noteOctave = noteOff;
    item.instrument = 0;
    advance();
    return;
  }
  uint8_t noteOctave;
  if (!noteKeyValue(character, noteOctave)) return;
  item.noteOctave = noteOctave;
  // Notes in an instrument riff play the instrument that owns it.
  item.instrument =
      currentPattern == instrumentRiffSlot ? 0 : static_cast<uint8_t>(currentInstrument);
  advance();
}

// Columns 1-6: a two-digit instrument or parameter is typed left to right and leaves the cursor on
// the first digit of the next line; an instrument needs a note, a parameter an effect.
void enterDigit(PatternItem& item, int d) {
  const int note = item.note();
  const bool hasNote = note >= 1 && note <= 12;
  switch (currentColumn) {
    case 1:
      if (d >= 8 || !hasNote) return;
      if (note == 12) {
        // C is shown one octave up, so the typed digit is the shown one.
        if (d == 0) return;
        d -= 1;
      }
      item.noteOctave = static_cast<uint8_t>(d << 4 | note);
      currentColumn = 0;
      return;
    case 2:
      if (d >= 8 || !hasNote) return;
      item.instrument = static_cast<uint8_t>(d << 4 | (item.instrument & 15));
      currentColumn = 3;
      return;
    case 3:
      if (d >= 16 || !hasNote) return;
      item.instrument = static_cast<uint8_t>((item.instrument & 0xF0) | d);
      currentColumn = 2;
      advance();
      return;
    case 4:
      item.effect = static_cast<uint8_t>(d);
      item.param = 0;
      currentColumn = 5;
      return;
    case 5:
      if (d >= 10 || item.effect == 0) return;
      item.param = static_cast<uint8_t>(item.param % 10 + 10 * d);
      currentColumn = 6;
      return;
    case 6:
      if (d >= 10 || item.effect == 0) return;
      item.param = static_cast<uint8_t>(item.param / 10 * 10 + d);
      currentColumn = 4;
      advance();
      return;
    default:
      return;
  }
}

// Back one order entry at a time to one that is not a jump marker (entry 0 never is one).
void stepOrderBack() {
  if (orderPosition <= 0) return;
  orderPosition = std::min(orderPosition, orderCapacity) - 1;
  while (orderPosition > 0 && (tune.orderList.entries[orderPosition] & jumpMarkerBit) != 0) {
    --orderPosition;
  }
  currentPattern = tune.orderList.entries[orderPosition] & 0x7F;
}

// "-" and "+" while the song plays through the order list: restart the pattern or go back one
// entry, or go on to the next entry as the end of the pattern would.
void previousTrackWhilePlaying() {
  if (isTrackRiff(currentPattern) || currentPattern == instrumentRiffSlot) return;
  currentLine = 0;
  stepOrderBack();
}

void nextTrackWhilePlaying() {
  if (isTrackRiff(currentPattern) || currentPattern == instrumentRiffSlot) return;
  currentLine = 0;
  Replayer::advanceOrder();
}

bool stepsThroughOrder() {
  return playing() && (playFlags & playFlagLoopPattern) == 0;
}

}  // namespace

Grid* shownGrid() {
  if (currentPattern < 0 || currentPattern >= blockCount) return nullptr;
  return tune.blocks[currentPattern];
}

int firstColumn(int channel) {
  return currentPattern == instrumentRiffSlot && channel >= 1 ? 4 : 0;
}

bool noteKeyValue(uint8_t character, uint8_t& noteOctave) {
  const NoteKey* key = findNoteKey(character);
  if (key == nullptr) return false;
  const int octave = (currentOctave + key->octaveOffset - 1) & 7;
  noteOctave = static_cast<uint8_t>(octave << 4 | key->note);
  return true;
}

int digitValue(uint8_t character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'V') return character - 'A' + 10;
  if (character >= 'a' && character <= 'v') return character - 'a' + 10;
  return -1;
}

void patternNoteEntry(KeyCode code) {
  const uint8_t character = keyCharacter(code);
  // A playing song moves the shown block and line on the audio thread, so what decides whether
  // the key plays is read under the lock too.
  AudioStateLock lock;
  // The instrument riff view never plays notes from typing: its notes are relative to the note
  // that starts the riff.
  if (currentColumn == 0 && currentPattern != instrumentRiffSlot) jamKey(character);
  if (!editModeOn()) return;
  Grid* grid = shownGrid();
  if (grid == nullptr) return;
  PatternItem& item = grid->at(currentLine, currentChannel);
  if (currentColumn == 0) {
    enterNote(item, character);
    return;
  }
  const int d = digitValue(character);
  if (d >= 0) enterDigit(item, d);
}

void patternCursorLeft(uint16_t) {
  AudioStateLock lock;
  if (rangeMark.line >= 0) {
    // While marking, Left and Right widen the range by channels.
    if (currentPattern != instrumentRiffSlot) currentChannel = wrapChannel(currentChannel - 1);
    return;
  }
  if (currentColumn > firstColumn(currentChannel)) {
    --currentColumn;
  } else {
    currentChannel = wrapChannel(currentChannel - 1);
    currentColumn = 6;
  }
}

void patternCursorRight(uint16_t) {
  AudioStateLock lock;
  if (rangeMark.line >= 0) {
    if (currentPattern != instrumentRiffSlot) currentChannel = wrapChannel(currentChannel + 1);
    return;
  }
  if (currentColumn < 6) {
    ++currentColumn;
  } else {
    currentChannel = wrapChannel(currentChannel + 1);
    currentColumn = firstColumn(currentChannel);
  }
}

void patternCursorUp(uint16_t) {
  AudioStateLock lock;
  if (currentLine > 0) --currentLine;
}

void patternCursorDown(uint16_t) {
  AudioStateLock lock;
  advance();
}

void pageUp(uint16_t) {
  AudioStateLock lock;
  currentLine = std::max(currentLine - 16, 0);
}

void pageDown(uint16_t) {
  AudioStateLock lock;
  currentLine = std::min(currentLine + 16, lastLine);
}

void patternHome(uint16_t) {
  AudioStateLock lock;
  currentLine = 0;
}

void patternEnd(uint16_t) {
  AudioStateLock lock;
  currentLine = lastLine;
}

void nextChannel(uint16_t) {
  AudioStateLock lock;
  currentChannel = wrapChannel(currentChannel + 1);
  currentColumn = firstColumn(currentChannel);
}

void previousChannel(uint16_t) {
  AudioStateLock lock;
  currentChannel = wrapChannel(currentChannel - 1);
  currentColumn = firstColumn(currentChannel);
}

void insertPatternLine(uint16_t) {
  AudioStateLock lock;
  Grid* grid = shownGrid();
  if (playing() || grid == nullptr) return;
  for (int line = lastLine; line > currentLine; --line) {
    grid->at(line, currentChannel) = grid->at(line - 1, currentChannel);
  }
  grid->at(currentLine, currentChannel) = PatternItem{};
}

void deletePatternItem(uint16_t) {
  AudioStateLock lock;
  Grid* grid = shownGrid();
  if (playing() || grid == nullptr) return;
  for (int line = currentLine; line < lastLine; ++line) {
    grid->at(line, currentChannel) = grid->at(line + 1, currentChannel);
  }
  grid->at(lastLine, currentChannel) = PatternItem{};
}

void silenceAndWipeItem(uint16_t) {
  AudioStateLock lock;
  Replayer::stopAllSound();
  Grid* grid = shownGrid();
  if (!editModeOn() || grid == nullptr) return;
  PatternItem& item = grid->at(currentLine, currentChannel);
  if (currentColumn == 0) {
    item = PatternItem{};
  } else if (currentColumn <= 3) {
    item.noteOctave = 0;
    item.instrument = 0;
  } else {
    item.effect = 0;
    item.param = 0;
  }
  advance();
}

void previousTrack(uint16_t) {
  AudioStateLock lock;
  if (stepsThroughOrder()) {
    previousTrackWhilePlaying();
    return;
  }
  if (currentPattern == instrumentRiffSlot) return;
  const int lowest = isTrackRiff(currentPattern) ? firstTrackRiffBlock : 0;
  if (currentPattern > lowest) --currentPattern;
}

void nextTrack(uint16_t) {
  AudioStateLock lock;
  if (stepsThroughOrder()) {
    nextTrackWhilePlaying();
    return;
  }
  if (currentPattern == instrumentRiffSlot) return;
  const int highest =
      isTrackRiff(currentPattern) ? firstTrackRiffBlock + trackRiffCount - 1 : patternCount - 1;
  if (currentPattern < highest) ++currentPattern;
}

// The order list keys leave the instrument riff view alone as well as a track riff view: the
// pattern they select would replace the riff while its editing state is still held.
void previousOrder(uint16_t) {
  AudioStateLock lock;
  if (playing()) {
    previousTrack(0);
    return;
  }
  if (isTrackRiff(currentPattern) || currentPattern == instrumentRiffSlot) return;
  stepOrderBack();
}

void nextOrder(uint16_t) {
  AudioStateLock lock;
  if (playing()) {
    nextTrack(0);
    return;
  }
  if (isTrackRiff(currentPattern) || currentPattern == instrumentRiffSlot) return;
  const OrderList& order = tune.orderList;
  const int last = std::clamp(static_cast<int>(order.length), 1, orderCapacity) - 1;
  orderPosition = std::clamp(orderPosition + 1, 0, last);
  const uint8_t entry = order.entries[orderPosition];
  if ((entry & jumpMarkerBit) != 0) {
    const int target = entry & 0x7F;
    orderPosition = target < order.length && target < orderCapacity ? target : 0;
  }
  currentPattern = order.entries[orderPosition] & 0x7F;
}

void octaveDown(uint16_t) {
  AudioStateLock lock;
  if (currentOctave > 0) --currentOctave;
}

void octaveUp(uint16_t) {
  AudioStateLock lock;
  if (currentOctave < 7) ++currentOctave;
}

void speedDown(uint16_t) {
  AudioStateLock lock;
  if (tune.speed > 1) --tune.speed;
}

void speedUp(uint16_t) {
  AudioStateLock lock;
  if (tune.speed <= 30) ++tune.speed;
}

void bpmDown(uint16_t) {
  AudioStateLock lock;
  if (tune.bpm > minBpm) setBpm(tune.bpm - 1);
}

void bpmUp(uint16_t) {
  AudioStateLock lock;
  if (tune.bpm < maxBpm) setBpm(tune.bpm + 1);
}

void toggleEditMode(uint16_t) {
  AudioStateLock lock;
  playFlags ^= playFlagEditMode;
  cursorUnderline = !editModeOn();
}

void nextEditor(uint16_t) {
  switchEditor(static_cast<EditorWindow>((focusedEditor + 1) % 3));
}

void toggleTrackDisplaySize(uint16_t) {
  setTrackDisplayMaximised(!trackDisplayMaximised);
}

void resetPatternEditorForNewTune() {
  rangeMark = RangeMark{};
  cursorUnderline = false;
}
