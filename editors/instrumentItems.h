// The instrument editor's item tables: where each editable value of an instrument sits on the
// screen, its label, its range and how it is shown, and which instrument field it edits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tune/tune.h"

// The instrument fields the items edit. The first 48 are operator o's field f at o * 12 + f, in
// the order of OperatorSettings.
enum InstrumentField : uint8_t {
  fieldOperators = 0,
  fieldFeedback0 = 48,
  fieldFeedback1,
  fieldPanning0,
  fieldPanning1,
  fieldAlgorithm,
  fieldDetune,
  fieldVolume,
  fieldRiffSpeed,
  fieldMidiPort,
  fieldMidiChannel,
  fieldMidiOctave,
  fieldMidiProgram,
  fieldMidiBankLow,
  fieldMidiBankHigh,
  fieldDrum,
  fieldNone,  // a blank row: it shows nothing and edits nothing
};

// How a value is written into its three cells (and whether it gets a bar).
enum ItemKind : uint8_t {
  kindPlain = 0,       // "ON!"/"OFF" for two values, else three digits
  kindMultiplier = 1,  // "1/2" for 0, else the frequency multiple
  kindMidiPort = 2,    // three digits, no bar
  kindOptional = 3,    // "OFF" for 0, else three digits (program and bank numbers)
  kindDrum = 4,        // the drum's name over the value and bar cells
};

struct ItemDescriptor {
  uint8_t x;          // column of the 10-character label; value at x + 11, bar at x + 15
  uint8_t y;          // screen row
  const char* label;  // ten characters
  uint16_t count;     // values 0 to count - 1; 0 = a blank row
  ItemKind kind;
  InstrumentField field;
};

constexpr int itemTableRows = 28;
using ItemTable = std::array<ItemDescriptor, itemTableRows>;

// A: operators 1 and 2 with the channel items. B: operators 3 and 4 of algorithms 2-3. C: the same
// for algorithms 4-6, with detune and the second feedback. D: a MIDI instrument's settings.
enum ItemTableIndex : uint8_t { tableA = 0, tableB = 1, tableC = 2, tableD = 3 };
extern const std::array<ItemTable, 4> itemTables;

constexpr int lastItem = 54;
constexpr int secondPairFirstItem = 28;  // items from here on edit operators 3 and 4

// The Drum item of every FM instrument, on the first page in the row between the operators and
// the channel items. It came after the others, so it has the number after theirs; in the order of
// the cursor keys it follows Algorithm.
constexpr int drumItem = 55;
extern const ItemDescriptor drumItemDescriptor;
constexpr int drumItemRow = 17;

// The highest valid item of an algorithm: 0-1 27, 2-3 52, 4-6 54, MIDI (7) 7. The Drum item is
// valid beside them for algorithms 0-6.
int itemRange(int algorithm);
// The item the editor shows for `item`: itself when valid for the algorithm, else the highest
// valid one.
int shownItem(int algorithm, int item);
// Whether an item is on the page of operators 3 and 4.
constexpr bool onSecondPage(int item) {
  return item >= secondPairFirstItem && item != drumItem;
}

struct ItemPlace {
  const ItemTable* table;
  int row;  // itemTableRows for the Drum item, which is drawn beside table A
};
// The table and row that show item `item` of an instrument of the given algorithm.
ItemPlace itemPlace(int algorithm, int item);
// The descriptor of item `item` (pulled into the algorithm's range).
const ItemDescriptor& itemDescriptor(int algorithm, int item);

// Whether the sound hears the field: every field of a melodic voice; of a drum operator 1 (the
// snare drum's without its multiplier and vibrato, whose pitch is the hi-hat's), the bass drum's
// operator 2 on algorithm 0 and its feedback, panning and the other channel items, but not the
// second pair's items, detune or another drum's feedback.
bool drumHearsField(const InstrumentSettings& instrument, InstrumentField field);

// The byte an item edits; null for a blank row.
uint8_t* fieldByte(Instrument& instrument, InstrumentField field);
uint8_t fieldValue(const Instrument& instrument, InstrumentField field);

// The OPL frequency multiple of a multiplier setting 1-15 (0 is 1/2).
int multiplierFactor(int value);
// The three cells of a value for an item of the given kind and count (a drum's name: up to ten).
std::string itemValueText(ItemKind kind, int count, int value);
// "none", "Bass drum", "Snare drum", "Tom", "Top cymbal", "Hi-hat".
std::string_view drumItemName(int kind);
// The two letters a list or a panel heading names a drum by: "BD", "SD", "TT", "CY", "HH"; empty
// for no drum.
std::string_view drumCode(int kind);
