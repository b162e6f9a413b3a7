// The instrument editor: the upper left box of the main screen, which shows and edits the current
// instrument item by item, its name, and the copy buffers of instruments and operators.
#pragma once

#include <cstdint>

#include "screen/keyCodes.h"
#include "screen/sidePanels.h"
#include "tune/tune.h"

struct InstrumentEditing {
  uint16_t instrumentItem = 0;  // 0-54, pulled into the algorithm's range by the next drawing
  bool nameEditing = false;
  uint16_t nameCursor = 0;  // 0-24
  OperatorSettings operatorClipBuffer;
  // The side panels of the FM algorithms 0-6, painted before the editor is first drawn; the MIDI
  // algorithm (7) shows the logo.
  SidePanel algorithmPanels[7];
  // The drums' panels: 1-5 by drum kind, 0 the bass drum on algorithm 1 (operator 1 alone).
  SidePanel drumPanels[drumKindCount + 1];
  bool algorithmPanelsPainted = false;
};
extern InstrumentEditing instrumentEditing;

// Paints the algorithms' panels once; the panel of an algorithm, 7 (MIDI) the logo.
void buildAlgorithmPanels();
const SidePanel& algorithmPanel(int algorithm);
// The panel of a drum (a DrumKind) on its algorithm, 0 or 1.
const SidePanel& drumPanel(int drum, int algorithm);

inline constexpr char wipeInstrumentQuestion[] = "Sure you want to WIPE this instrument [y/n]?";

// Draws the box (nothing under the large track view). Clamps values beyond their range and
// stores them back into the instrument.
void drawInstrumentEditor();
// The keys of name editing, before the key table; true when the key was taken.
bool nameEditingKey(KeyCode code);

// Key handlers of the instrument editor's column.
void instrumentItemUp(uint16_t param);
void instrumentItemDown(uint16_t param);
void instrumentValueDown(uint16_t param);
void instrumentValueUp(uint16_t param);
void nextOperator(uint16_t param);
void previousOperator(uint16_t param);
void instrumentHome(uint16_t param);
void instrumentEnd(uint16_t param);
void enterInstrumentValue(uint16_t param);
void deleteInstrument(uint16_t param);
void copyInstrument(uint16_t param);
void pasteInstrument(uint16_t param);
void copyOperator(uint16_t param);
void pasteOperator(uint16_t param);
// CTRL-R: into the current instrument's riff in the pattern editor (not while a song plays).
void toggleInstrumentRiffDisplay(uint16_t param);
// "[" and "]" in every window.
void previousInstrument(uint16_t param);
void nextInstrument(uint16_t param);

// Typing a value digit by digit (Enter on an item of more than two values).
void enterItemValue();

// The instrument editor's part of a new tune: item 0, no name editing, an empty operator clip.
void resetInstrumentEditorForNewTune();
