// The pattern editor's view: track area, riff preview, status fields, channel headers, the large
// track view and the focus switch between the editor windows.
#include "editors/patternView.h"

#include <algorithm>
#include <array>

#include "screen/input.h"
#include "screen/playback.h"
#include "screen/sidePanels.h"
#include "screen/textScreen.h"
#include "audio/audioOutput.h"
#include "editors/editorLinks.h"
#include "editors/patternCommands.h"
#include "screen/midiInputState.h"
#include "replayer/replayer.h"
#include "tune/riffViews.h"
#include "tune/tune.h"

PatternEditing patternEditing;

const TrackLayout& trackLayout() {
  return screen.trackDisplayMaximised ? largeLayout : normalLayout;
}

namespace {

// What a riff started by the grid will play in one channel. Rebuilt from line 0 at every drawing,
// so the preview never depends on the order list or on an earlier drawing.
struct RiffPreview {
  bool active = false;
  int block = 0;    // 200-209
  int channel = 0;  // 0-8
  int line = 0;     // 0-64
};

// The item as drawn: the grid's item with the fields a previewed riff fills in where it is empty.
struct ShownItem {
  PatternItem item;
  bool noteFromRiff = false;
  bool instrumentFromRiff = false;
  bool effectFromRiff = false;
};

struct FieldColours {
  uint8_t note, instrument, effect, fromRiff, blank, warning, unheardNote;
};
constexpr FieldColours ordinaryColours{0x0A, 0x02, 0x0A, 0x03, 0x01, 0x84, 0x04};
constexpr FieldColours cursorLineColours{0x1A, 0x12, 0x1A, 0x13, 0x1F, 0x94, 0x14};
constexpr FieldColours markedColours{0x3A, 0x32, 0x3A, 0x33, 0x31, 0xB4, 0x34};

constexpr uint8_t borderAttribute = 0x07;
// The header marks after a channel number: a green S (solo), a black M (muted), on the row's grey.
constexpr uint8_t soloHeaderAttribute = 0x72;
constexpr uint8_t mutedHeaderAttribute = 0x70;
// "PERC" under the speed while the tune's percussion mode is on.
constexpr int percussionMarkColumn = 42;

const Grid* gridOfBlock(int block) {
  if (block < 0 || block >= blockCount) return nullptr;
  return tune.blocks[block];
}

// One line of one channel through the preview: an R or T effect starts it, an F ends it, and a
// running preview lends the riff's line to the fields the grid leaves empty.
ShownItem previewStep(RiffPreview& preview, const PatternItem& p) {
  ShownItem shown{p};
  if (p.effect == effectPlayRiff || p.effect == effectTranspose) {
    if (p.param % 10 != 0) {
      preview = RiffPreview{true, firstTrackRiffBlock + p.param / 10, p.param % 10 - 1, 0};
    } else {
      preview.active = false;
    }
  } else if (p.effect == effectSetSpeed) {
    preview.active = false;
  }
  if (!preview.active) return shown;
  const Grid* riff = gridOfBlock(preview.block);
  if (riff == nullptr) {  // a parameter above 99 names no riff
    preview.active = false;
    return shown;
  }
  const PatternItem& q = riff->at(preview.line, preview.channel);
  if (q.effect == effectSetSpeed) {
    preview.active = false;
    return shown;
  }
  // The replayer jumps before it plays the line ahead of a D, so that line is never heard.
  if (preview.line < gridLines - 1) {
    const PatternItem& next = riff->at(preview.line + 1, preview.channel);
    if (next.effect == effectLineJump) {
      preview.line = next.param & (gridLines - 1);
      return shown;
    }
  }
  if (++preview.line >= gridLines) preview.active = false;
  if (p.note() == 0) {
    shown.item.noteOctave = q.noteOctave;
    shown.noteFromRiff = true;
  }
  if (p.instrument == 0) {
    shown.item.instrument = q.instrument;
    shown.instrumentFromRiff = true;
  }
  if (p.effect == 0) {
    shown.item.effect = q.effect;
    shown.item.param = q.param;
    shown.effectFromRiff = true;
  }
  return shown;
}

// Instruments of algorithms 2 and 3 need the chip's four-operator pairs, which channels 7-9 lack.
bool needsFourOperatorChannel(int instrument) {
  if (instrument < 1 || instrument > instrumentCount) return false;
  const uint8_t algorithm = tune.instrument(instrument).algorithm;
  return algorithm == 2 || algorithm == 3;
}

using ChannelFlags = std::array<bool, gridChannels>;

// The drum a grid item strikes: a note with a drum instrument.
DrumKind struckDrum(const PatternItem& p) {
  const int note = p.note();
  if (note < 1 || note > 12 || p.instrument < 1 || p.instrument > instrumentCount) return drumNone;
  return tune.instrument(p.instrument).drumKind();
}

// The notes of a line that strike a drum and are not heard. The two drums of a pair share one
// pitch, so where a line strikes both, the channel furthest right (which plays last) sets it for
// both, and a different note further left does not sound.
ChannelFlags unheardDrumNotes(const Grid* grid, int line) {
  ChannelFlags unheard{};
  if (grid == nullptr || !tune.percussion || selection.currentPattern == instrumentRiffSlot)
    return unheard;
  DrumKind struck[gridChannels];
  for (int n = 0; n < gridChannels; ++n) struck[n] = struckDrum(grid->at(line, n));
  for (int n = 0; n < gridChannels; ++n) {
    const DrumKind partner = drumPartner(struck[n]);
    if (partner == drumNone) continue;
    bool partnerStruck = false;
    int last = n;
    for (int m = 0; m < gridChannels; ++m) {
      if (struck[m] == partner) partnerStruck = true;
      if (struck[m] == partner || struck[m] == struck[n]) last = m;
    }
    unheard[n] = partnerStruck && last != n &&
                 grid->at(line, last).noteOctave != grid->at(line, n).noteOctave;
  }
  return unheard;
}

void put(int x, int y, char character, uint8_t attribute) {
  textScreen.at(x, y) = makeCell(static_cast<uint8_t>(character), attribute);
}

// The 8 cells of a channel field: note and octave, instrument, effect and parameter.
void drawField(int x, int y, int channel, const ShownItem& shown, const FieldColours& colours,
               bool unheardNote) {
  const PatternItem& s = shown.item;
  const uint8_t noteAttribute = unheardNote          ? colours.unheardNote
                                : shown.noteFromRiff ? colours.fromRiff
                                                     : colours.note;
  const uint8_t effectAttribute = shown.effectFromRiff ? colours.fromRiff : colours.effect;
  uint8_t instrumentAttribute = shown.instrumentFromRiff ? colours.fromRiff : colours.instrument;
  if (channel >= 6 && needsFourOperatorChannel(s.instrument)) instrumentAttribute = colours.warning;

  // Channels 1-8 of an instrument riff carry effects only.
  if (selection.currentPattern == instrumentRiffSlot && channel >= 1) {
    for (int i = 0; i < 5; ++i) put(x + i, y, ' ', 0x00);
  } else {
    const int note = s.note();
    if (s.noteOctave == 0) {
      for (int i = 0; i < 3; ++i) put(x + i, y, '-', colours.blank);
    } else if (note >= 1 && note <= 12) {
      put(x, y, noteNames[2 * (note - 1)], noteAttribute);
      put(x + 1, y, noteNames[2 * (note - 1) + 1], noteAttribute);
      // Note 12 is the C above B: it reads as the next octave.
      put(x + 2, y, static_cast<char>('0' + s.octave() + (note == 12 ? 1 : 0)), noteAttribute);
    } else {
      put(x, y, 'O', noteAttribute);
      put(x + 1, y, 'F', noteAttribute);
      put(x + 2, y, 'F', noteAttribute);
    }
    // An instrument without a note is not drawn: it does nothing when played.
    if (s.noteOctave != 0 && s.instrument >= 16) {
      put(x + 3, y, effectDigits[(s.instrument >> 4) & 15], instrumentAttribute);
    } else {
      put(x + 3, y, ' ', colours.blank);
    }
    if (s.noteOctave != 0 && s.instrument != 0) {
      put(x + 4, y, effectDigits[s.instrument & 15], instrumentAttribute);
    } else {
      put(x + 4, y, '-', colours.blank);
    }
  }
  if (s.effect != 0) {
    put(x + 5, y, effectDigits[s.effect & 31], effectAttribute);
    put(x + 6, y, static_cast<char>('0' + s.param / 10 % 10), effectAttribute);
    put(x + 7, y, static_cast<char>('0' + s.param % 10), effectAttribute);
  } else {
    for (int i = 5; i < 8; ++i) put(x + i, y, '-', colours.blank);
  }
}

// The rows above line 0 and below line 63: a double rule whose arms meet the separators.
void drawBorder(int y, uint8_t junction) {
  fillCells(0, y, screenColumns, makeCell(0xCD, borderAttribute));
  for (int n = 0; n < gridChannels - 1; ++n) {
    textScreen.at(n * channelFieldWidth + 8, y) = makeCell(junction, borderAttribute);
  }
}

// Beats (every 4 lines) and bars (every 16) show in the separators.
uint8_t separatorCharacter(int line) {
  if (line == 0 || line % 4 != 0) return 0xBA;
  if (line % 16 != 0) return 0xD7;
  return 0xCE;
}

bool inMarkedRange(int line, int channel) {
  return patternEditing.rangeMark.line >= 0 && patternEditing.rangeMark.line <= line &&
         line <= selection.currentLine && patternEditing.rangeMark.channel <= channel &&
         channel <= selection.currentChannel;
}

void drawTrackLine(int y, int line, const Grid* grid, RiffPreview (&previews)[gridChannels]) {
  static const PatternItem emptyItem;
  const ChannelFlags unheard = unheardDrumNotes(grid, line);
  for (int n = 0; n < gridChannels; ++n) {
    const PatternItem& p = grid ? grid->at(line, n) : emptyItem;
    const ShownItem shown = previewStep(previews[n], p);
    const FieldColours& colours = inMarkedRange(line, n) ? markedColours
                                  : line == selection.currentLine  ? cursorLineColours
                                                         : ordinaryColours;
    drawField(n * channelFieldWidth, y, n, shown, colours, unheard[n]);
    if (n < gridChannels - 1) {
      textScreen.at(n * channelFieldWidth + 8, y) =
          makeCell(separatorCharacter(line), borderAttribute);
    }
  }
}

void copyRows(int sourceRow, int targetRow, int count) {
  std::copy_n(&screen.mainScreenCopy.at(0, sourceRow), count * screenColumns,
              &textScreen.at(0, targetRow));
}

}  // namespace

void drawPatternView() {
  AudioStateLock lock;
  const TrackLayout& layout = trackLayout();
  const int top = selection.currentLine - layout.linesAbove;
  const Grid* grid = gridOfBlock(selection.currentPattern);
  RiffPreview previews[gridChannels];
  static const PatternItem emptyItem;
  // A riff started above the first line shown still plays into it.
  for (int line = 0; line < top && line < gridLines; ++line) {
    for (int n = 0; n < gridChannels; ++n)
      previewStep(previews[n], grid ? grid->at(line, n) : emptyItem);
  }
  for (int r = 0; r < layout.rowCount; ++r) {
    const int line = top + r;
    const int y = layout.firstRow + r;
    if (line == -1) {
      drawBorder(y, 0xCB);
    } else if (line == gridLines) {
      drawBorder(y, 0xCA);
    } else if (line < 0 || line > gridLines) {
      fillCells(0, y, screenColumns, makeCell(' ', 0x0F));
    } else {
      drawTrackLine(y, line, grid, previews);
    }
  }
  const int column = std::clamp(selection.currentColumn, 0, 6);
  screen.cursorX = static_cast<uint8_t>(
      channelFieldWidth * std::clamp(selection.currentChannel, 0, 8) + columnOffset[column]);
  screen.cursorY = static_cast<uint8_t>(
      patternEditing.focusedEditor == patternEditor ? layout.cursorRow : hiddenCursorRow);
}

void drawStatusFields() {
  AudioStateLock lock;
  const int y = trackLayout().fieldRow;
  printNumber2(8, y, selection.currentLine, 0x0F);
  if (isTrackRiffBlock(selection.currentPattern)) {
    put(22, y, 'R', 0x0F);
    put(23, y, static_cast<char>('0' + selection.currentPattern - firstTrackRiffBlock), 0x0F);
  } else if (selection.currentPattern == instrumentRiffSlot) {
    printText(22, y, "IR", 0x0F);
  } else {
    printNumber2(22, y, selection.currentPattern, 0x0F);
  }
  printNumber2(35, y, replayer.currentOctave, 0x0F);
  // Shift is what Shift-F9 and Shift-F10 need, so holding it shows what they change.
  if (input.shiftHeld) {
    printText(40, y, " BPM: ", 0x07);
    printNumber3(46, y, tune.bpm, 0x0F);
  } else {
    printText(40, y, "Speed: ", 0x07);
    printNumber2(47, y, tune.speed, 0x0F);
  }
  // The percussion switch shows on the lower edge of the Speed box, which no field needs.
  const int edge = y + 1;
  if (tune.percussion) {
    printText(percussionMarkColumn, edge, "PERC", 0x70);
  } else {
    std::copy_n(&screen.mainScreenCopy.at(percussionMarkColumn, normalLayout.fieldRow + 1), 4,
                &textScreen.at(percussionMarkColumn, edge));
  }
  if (!screen.trackDisplayMaximised) {
    put(19, 3, effectDigits[(selection.currentInstrument >> 4) & 15], 0x0F);
    put(20, 3, effectDigits[selection.currentInstrument & 15], 0x0F);
  }
}

void drawChannelHeaders() {
  uint16_t enabled, midiChannels;
  int solo = -1;
  {
    AudioStateLock lock;
    enabled = replayer.channelEnableMask;
    midiChannels = midiInput.channels;
    if (replayer.isSolo(replayer.soloChannel)) solo = replayer.soloChannel;
  }
  const int y = trackLayout().headerRow;
  for (int n = 0; n < gridChannels; ++n) {
    const uint16_t bit = static_cast<uint16_t>(1u << n);
    const bool muted = (enabled & bit) == 0;
    const uint8_t attribute = muted ? 0x70 : (midiChannels & bit) != 0 ? 0x74 : 0x79;
    const int x = 2 + channelFieldWidth * n;
    put(x, y, '-', attribute);
    put(x + 1, y, static_cast<char>('1' + n), attribute);
    put(x + 2, y, '-', attribute);
    // After the number: M for a muted channel, S for the one that plays alone. One cell, so that
    // channel 9's mark stays clear of the screen's right edge.
    const char mark = n == solo ? 'S' : muted ? 'M' : ' ';
    put(x + 4, y, mark, n == solo ? soloHeaderAttribute : mutedHeaderAttribute);
  }
}

void setTrackDisplayMaximised(bool on) {
  if (on == screen.trackDisplayMaximised) return;
  screen.trackDisplayMaximised = on;
  {
    AudioStateLock lock;  // the replayer's meters and the player clock follow it
    interfaceTimers.sidePanelCovered = on;
  }
  // The file name box travels with the fields, so the tune's name stays in view.
  ScreenCell fileName[fileNameBoxWidth];
  const int fromRow = on ? normalLayout.fieldRow : largeLayout.fieldRow;
  const int toRow = on ? largeLayout.fieldRow : normalLayout.fieldRow;
  std::copy_n(&textScreen.at(fileNameBoxColumn, fromRow), fileNameBoxWidth, fileName);
  if (on) {
    copyRows(21, 2, 5);
  } else {
    copyRows(2, 2, 25);
  }
  std::copy_n(fileName, fileNameBoxWidth, &textScreen.at(fileNameBoxColumn, toRow));
  // Views with their own key loop (help, description, requester) switch the layout without a
  // main loop pass in between, so the moved fields are filled here.
  drawStatusFields();
  drawChannelHeaders();
}

void switchEditor(EditorWindow window) {
  const EditorWindow old = patternEditing.focusedEditor;
  if (window == old) return;
  if (old == patternEditor) {
    patternEditing.maximisedBeforeLeaving = screen.trackDisplayMaximised;
    setTrackDisplayMaximised(false);
    // The riff views belong to the pattern editor; this switch decides where the focus goes.
    AudioStateLock lock;
    leaveRiffView();
  } else {
    if (window == patternEditor) setTrackDisplayMaximised(patternEditing.maximisedBeforeLeaving);
    if (old == instrumentEditor && !songPlaying()) restoreLogoPanel();
  }
  patternEditing.focusedEditor = window;
  endNameEditing();
}

void followRiffViewFocus(RiffViewFocus focus) {
  if (focus == RiffViewFocus::patternEditor) switchEditor(patternEditor);
  if (focus == RiffViewFocus::instrumentEditor) switchEditor(instrumentEditor);
}
