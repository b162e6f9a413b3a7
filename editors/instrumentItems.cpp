// The four item tables of the instrument editor and the values they show.
#include "editors/instrumentItems.h"

#include <algorithm>

namespace {

constexpr const char* blankLabel = "          ";

struct OperatorItem {
  const char* label;
  uint16_t count;
  ItemKind kind;
};
// The twelve fields of an operator, in the order of OperatorSettings.
constexpr OperatorItem operatorItems[12] = {
    {"Tremolo   ", 2, kindPlain},  {"Vibrato   ", 2, kindPlain},
    {"Sustaining", 2, kindPlain},  {"Scale Rate", 2, kindPlain},
    {"Multiplier", 16, kindMultiplier}, {"ScaleLevel", 4, kindPlain},
    {"Volume    ", 64, kindPlain}, {"Attack    ", 16, kindPlain},
    {"Decay     ", 16, kindPlain}, {"Sustain   ", 16, kindPlain},
    {"Release   ", 16, kindPlain}, {"Wave Type ", 8, kindPlain},
};

constexpr ItemDescriptor blank(uint8_t x, uint8_t y) {
  return {x, y, blankLabel, 0, kindPlain, fieldNone};
}

// Rows 0-11 for operator `left` at column 2 and rows 12-23 for operator `right` at column 28.
constexpr void putOperators(ItemTable& table, int left, int right) {
  for (int f = 0; f < 12; ++f) {
    const OperatorItem& item = operatorItems[f];
    const auto y = static_cast<uint8_t>(5 + f);
    table[f] = {2, y, item.label, item.count, item.kind,
                static_cast<InstrumentField>(left * 12 + f)};
    table[12 + f] = {28, y, item.label, item.count, item.kind,
                     static_cast<InstrumentField>(right * 12 + f)};
  }
}

constexpr ItemTable makeTableA() {
  ItemTable table{};
  putOperators(table, 0, 1);
  table[24] = {2, 18, "Panning   ", 3, kindPlain, fieldPanning0};
  table[25] = {2, 19, "Riff Speed", 16, kindPlain, fieldRiffSpeed};
  table[26] = {28, 18, "Feedback  ", 8, kindPlain, fieldFeedback0};
  table[27] = {28, 19, "Algorithm ", 8, kindPlain, fieldAlgorithm};
  return table;
}

constexpr ItemTable makeTableB() {
  ItemTable table{};
  putOperators(table, 2, 3);
  table[24] = {2, 18, "Panning   ", 3, kindPlain, fieldPanning1};
  table[25] = blank(2, 19);
  table[26] = blank(28, 18);
  table[27] = blank(28, 19);
  return table;
}

constexpr ItemTable makeTableC() {
  ItemTable table = makeTableB();
  table[25] = {2, 19, "Detune    ", 16, kindPlain, fieldDetune};
  table[26] = {28, 18, "Feedback  ", 8, kindPlain, fieldFeedback1};
  return table;
}

// The MIDI items take places of table A; every other place of table A gets a blank row, so that
// drawing this table wipes what an FM table drew.
constexpr ItemTable makeTableD() {
  ItemTable table{};
  table[0] = {2, 5, "Port      ", 16, kindMidiPort, fieldMidiPort};
  table[1] = {2, 6, "Channel   ", 16, kindPlain, fieldMidiChannel};
  table[2] = {2, 7, "Octave    ", 8, kindPlain, fieldMidiOctave};
  table[3] = {2, 8, "Program # ", 129, kindOptional, fieldMidiProgram};
  table[4] = {2, 9, "Bank Low  ", 129, kindOptional, fieldMidiBankLow};
  table[5] = {2, 10, "Bank High ", 129, kindOptional, fieldMidiBankHigh};
  table[6] = {2, 11, "Volume    ", 65, kindPlain, fieldVolume};
  table[7] = {28, 19, "Algorithm ", 8, kindPlain, fieldAlgorithm};
  int row = 8;
  for (uint8_t y = 12; y <= 16; ++y) table[row++] = blank(2, y);
  for (uint8_t y = 5; y <= 16; ++y) table[row++] = blank(28, y);
  table[row++] = blank(2, 18);
  table[row++] = blank(2, 19);
  table[row++] = blank(28, 18);
  return table;
}

constexpr uint8_t OperatorSettings::*operatorFields[12] = {
    &OperatorSettings::tremolo,  &OperatorSettings::vibrato,    &OperatorSettings::sustaining,
    &OperatorSettings::scaleRate, &OperatorSettings::multiplier, &OperatorSettings::scaleLevel,
    &OperatorSettings::volume,   &OperatorSettings::attack,     &OperatorSettings::decay,
    &OperatorSettings::sustain,  &OperatorSettings::release,    &OperatorSettings::waveType,
};

}  // namespace

const std::array<ItemTable, 4> itemTables = {makeTableA(), makeTableB(), makeTableC(),
                                             makeTableD()};
static_assert(makeTableD()[27].y == 18 && makeTableD()[27].x == 28, "table D fills all 28 rows");

const ItemDescriptor drumItemDescriptor = {2, drumItemRow, "Drum      ", drumKindCount + 1, kindDrum,
                                           fieldDrum};

int itemRange(int algorithm) {
  if (algorithm <= 1) return 27;
  if (algorithm <= 3) return 52;
  if (algorithm <= 6) return 54;
  return 7;
}

int shownItem(int algorithm, int item) {
  if (item == drumItem && algorithm != midiAlgorithm) return item;
  return std::min(item, itemRange(algorithm));
}

ItemPlace itemPlace(int algorithm, int item) {
  if (algorithm == midiAlgorithm) return {&itemTables[tableD], std::clamp(item, 0, 27)};
  if (item == drumItem) return {&itemTables[tableA], itemTableRows};
  if (item < secondPairFirstItem) return {&itemTables[tableA], std::max(item, 0)};
  const ItemTable& table = itemTables[algorithm <= 3 ? tableB : tableC];
  return {&table, std::min(item - secondPairFirstItem, itemTableRows - 1)};
}

const ItemDescriptor& itemDescriptor(int algorithm, int item) {
  item = shownItem(algorithm, item);
  if (item == drumItem) return drumItemDescriptor;
  const ItemPlace place = itemPlace(algorithm, item);
  return (*place.table)[place.row];
}

uint8_t* fieldByte(Instrument& instrument, InstrumentField field) {
  if (field < fieldFeedback0) {
    return &(instrument.operators[field / 12].*operatorFields[field % 12]);
  }
  switch (field) {
    case fieldFeedback0: return &instrument.feedback[0];
    case fieldFeedback1: return &instrument.feedback[1];
    case fieldPanning0: return &instrument.panning[0];
    case fieldPanning1: return &instrument.panning[1];
    case fieldAlgorithm: return &instrument.algorithm;
    case fieldDetune: return &instrument.detune;
    case fieldVolume: return &instrument.volume;
    case fieldRiffSpeed: return &instrument.riffSpeed;
    case fieldMidiPort: return &instrument.midiPort;
    case fieldMidiChannel: return &instrument.midiChannel;
    case fieldMidiOctave: return &instrument.midiOctave;
    case fieldMidiProgram: return &instrument.midiProgram;
    case fieldMidiBankLow: return &instrument.midiBankLow;
    case fieldMidiBankHigh: return &instrument.midiBankHigh;
    case fieldDrum: return &instrument.drum;
    default: return nullptr;
  }
}

uint8_t fieldValue(const Instrument& instrument, InstrumentField field) {
  const uint8_t* byte = fieldByte(const_cast<Instrument&>(instrument), field);
  return byte != nullptr ? *byte : 0;
}

bool drumHearsField(const InstrumentSettings& instrument, InstrumentField field) {
  const DrumKind drum = instrument.drumKind();
  if (drum == drumNone) return true;
  if (field < fieldFeedback0) {
    const int op = field / 12;
    const int setting = field % 12;
    if (op == 1) return drum == drumBass && instrument.algorithm == 0;
    if (op != 0) return false;
    constexpr int vibrato = 1, multiplier = 4;
    return drum != drumSnare || (setting != vibrato && setting != multiplier);
  }
  switch (field) {
    case fieldFeedback0: return drum == drumBass;
    case fieldFeedback1:
    case fieldPanning1:
    case fieldDetune: return false;
    default: return true;
  }
}

int multiplierFactor(int value) {
  // The chip's multiple table: settings 11 and 13 repeat 10 and 12, 14 and 15 both give 15.
  static constexpr int factors[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
  return factors[value & 15];
}

std::string itemValueText(ItemKind kind, int count, int value) {
  auto digits = [](int v) {
    v = std::clamp(v, 0, 999);
    return std::string{static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                       static_cast<char>('0' + v % 10)};
  };
  if (count == 0) return "   ";
  switch (kind) {
    case kindPlain:
      if (count == 2) return value != 0 ? "ON!" : "OFF";
      return digits(value);
    case kindMultiplier:
      return value == 0 ? "1/2" : digits(multiplierFactor(value));
    case kindMidiPort:
      return digits(value);
    case kindOptional:
      return value == 0 ? "OFF" : digits(value);
    case kindDrum:
      return std::string(drumItemName(value));
  }
  return digits(value);
}

std::string_view drumItemName(int kind) {
  static constexpr std::string_view names[drumKindCount + 1] = {
      "none", "Bass drum", "Snare drum", "Tom", "Top cymbal", "Hi-hat"};
  return isDrumKind(kind) ? names[kind] : names[drumNone];
}

std::string_view drumCode(int kind) {
  static constexpr std::string_view codes[drumKindCount + 1] = {"", "BD", "SD", "TT", "CY", "HH"};
  return isDrumKind(kind) ? codes[kind] : codes[drumNone];
}
