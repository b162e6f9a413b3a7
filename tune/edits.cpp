// The edit operations and the undo history. A step holds pieces, each the part of the tune one
// operation touched with its content before and after; undo writes the befores back, redo the
// afters, both under the audio state lock, so a playing song goes on with the restored content.
#include "tune/edits.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "base/audioStateLock.h"

EditViewSource* editViewSource = nullptr;

TuneValues tuneValues(const Tune& t) {
  return TuneValues{t.speed, t.bpm, t.slowTimer, t.extendedEffects, t.percussion};
}

namespace {

// A grid as a step names it: a pattern or track riff by block, an instrument riff by instrument
// (block 255 points to different riffs over time).
struct GridRef {
  int block = 0;
  int instrument = 0;  // 1-127: that instrument's riff
};

struct CellsPiece {
  GridRef grid;
  int line = 0, channel = 0, lines = 0, channels = 0;
  std::vector<PatternItem> before, after;  // lines x channels, line by line
};

// withRiff: the riff is part of the change, and before/after hold a copy of it (or none).
struct InstrumentPiece {
  int number = 0;  // 0: the copy buffer
  bool withRiff = false;
  Instrument before, after;
};

struct OrderPiece {
  OrderList before, after;
};

struct DescriptionPiece {
  int line = 0;
  std::array<uint8_t, descriptionColumns> before{}, after{};
};

struct ValuesPiece {
  TuneValues before, after;
};

using Piece = std::variant<CellsPiece, InstrumentPiece, OrderPiece, DescriptionPiece, ValuesPiece>;

// Typing joins a step only while it keeps to one field: a description line or an instrument name.
struct TypingField {
  int kind = 0;  // 0 none, 1 description line, 2 instrument
  int index = 0;
  bool operator==(const TypingField&) const = default;
};

struct Step {
  std::string_view name;
  EditPlace place;
  std::vector<Piece> pieces;
  size_t bytes = 0;
  TypingField typing;
};

struct History {
  std::deque<Step> steps;
  size_t position = 0;           // steps before it are done, those from it on are undone
  size_t bytes = 0;
  bool typingOpen = false;       // the last step was typing and its field was not left
};
History history;

Instrument& instrumentSlot(int number) {
  return number == 0 ? tune.instrumentBuffer : tune.instrument(number);
}

GridRef gridRefFor(int block) {
  if (block == instrumentRiffSlot) return GridRef{block, selection.currentInstrument};
  return GridRef{block, 0};
}

// The grid a step names; an instrument riff that went is allocated again when allocate is set.
Grid* resolveGrid(const GridRef& ref, bool allocate) {
  if (ref.instrument >= 1 && ref.instrument <= instrumentCount) {
    Instrument& instrument = tune.instrument(ref.instrument);
    if (!instrument.riff && allocate) ensureInstrumentRiff(instrument);
    return instrument.riff.get();
  }
  if ((ref.block >= 0 && ref.block < patternCount) || isTrackRiffBlock(ref.block)) {
    return tune.blocks[static_cast<size_t>(ref.block)];
  }
  return nullptr;
}

// A copy of an instrument's settings, with a copy of its riff when withRiff.
Instrument imageOf(const Instrument& source, bool withRiff) {
  Instrument image;
  copyInstrumentSettings(source, image);
  if (withRiff && source.riff) image.riff.reset(new (std::nothrow) Riff(*source.riff));
  return image;
}

bool sameSettings(const Instrument& a, const Instrument& b) {
  return static_cast<const InstrumentSettings&>(a) == b;
}

bool sameGrid(const Grid& a, const Grid& b) {
  return std::memcmp(a.items.data(), b.items.data(), sizeof a.items) == 0;
}

bool sameRiff(const Instrument& a, const Instrument& b) {
  if (!a.riff || !b.riff) return !a.riff && !b.riff;
  return sameGrid(*a.riff, *b.riff);
}

bool sameItem(const PatternItem& a, const PatternItem& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

size_t pieceBytes(const Piece& piece) {
  size_t bytes = sizeof(Piece);
  if (const auto* cells = std::get_if<CellsPiece>(&piece)) {
    bytes += (cells->before.size() + cells->after.size()) * sizeof(PatternItem);
  } else if (const auto* instrument = std::get_if<InstrumentPiece>(&piece)) {
    if (instrument->before.riff) bytes += sizeof(Riff);
    if (instrument->after.riff) bytes += sizeof(Riff);
  }
  return bytes;
}

void applyInstrument(int number, const Instrument& image, bool withRiff) {
  Instrument& target = instrumentSlot(number);
  copyInstrumentSettings(image, target);
  if (!withRiff) return;
  if (image.riff) {
    if (ensureInstrumentRiff(target)) *target.riff = *image.riff;
  } else if (target.riff) {
    // The riff shown in the pattern editor stays, emptied: leaving its view drops it.
    if (tune.blocks[instrumentRiffSlot] == target.riff.get()) {
      target.riff->clear();
    } else {
      dropInstrumentRiff(target);
    }
  }
}

void applyCells(const CellsPiece& piece, bool after) {
  Grid* grid = resolveGrid(piece.grid, true);
  if (grid == nullptr) return;
  const auto& items = after ? piece.after : piece.before;
  for (int l = 0; l < piece.lines; ++l) {
    for (int c = 0; c < piece.channels; ++c) {
      grid->at(piece.line + l, piece.channel + c) =
          items[static_cast<size_t>(l * piece.channels + c)];
    }
  }
  // An instrument riff emptied again is no riff, as leaving its view would make it, unless it
  // is the one shown.
  if (piece.grid.instrument != 0 && tune.blocks[instrumentRiffSlot] != grid && grid->allZero()) {
    dropInstrumentRiff(tune.instrument(piece.grid.instrument));
  }
}

void applyPiece(const Piece& piece, bool after) {
  if (const auto* cells = std::get_if<CellsPiece>(&piece)) {
    applyCells(*cells, after);
  } else if (const auto* instrument = std::get_if<InstrumentPiece>(&piece)) {
    applyInstrument(instrument->number, after ? instrument->after : instrument->before,
                    instrument->withRiff);
  } else if (const auto* order = std::get_if<OrderPiece>(&piece)) {
    tune.orderList = after ? order->after : order->before;
  } else if (const auto* text = std::get_if<DescriptionPiece>(&piece)) {
    tune.description[static_cast<size_t>(text->line)] = after ? text->after : text->before;
  } else if (const auto* values = std::get_if<ValuesPiece>(&piece)) {
    const TuneValues& v = after ? values->after : values->before;
    tune.speed = v.speed;
    tune.bpm = v.bpm;
    tune.slowTimer = v.slowTimer;
    tune.extendedEffects = v.extendedEffects;
    tune.percussion = v.percussion;
  }
}

EditPlace currentPlace() {
  EditPlace place;
  place.selection = selection;
  if (editViewSource != nullptr) place.view = editViewSource->currentEditView();
  return place;
}

void dropOldestStep() {
  history.bytes -= history.steps.front().bytes;
  history.steps.pop_front();
  --history.position;
}

// Throws the redo side away and appends the step; the oldest steps go past the bounds.
void pushStep(Step step) {
  while (history.steps.size() > history.position) {
    history.bytes -= history.steps.back().bytes;
    history.steps.pop_back();
  }
  step.bytes = sizeof(Step);
  for (const Piece& piece : step.pieces) step.bytes += pieceBytes(piece);
  history.bytes += step.bytes;
  history.typingOpen = step.typing.kind != 0;
  history.steps.push_back(std::move(step));
  ++history.position;
  while (history.steps.size() > 1 && (history.steps.size() > editHistoryStepLimit ||
                                      history.bytes > editHistoryByteLimit)) {
    dropOldestStep();
  }
}

// The step that a typing edit in field joins, or null.
Step* typingStepFor(const TypingField& field) {
  if (!history.typingOpen || history.position == 0 ||
      history.position != history.steps.size()) {
    return nullptr;
  }
  Step& last = history.steps.back();
  return last.typing == field ? &last : nullptr;
}

// The smallest rectangle holding every item that differs; false when the grids are equal.
bool differingArea(const Grid& a, const Grid& b, CellsPiece& piece) {
  int firstLine = gridLines, lastLine = -1, firstChannel = gridChannels, lastChannel = -1;
  for (int line = 0; line < gridLines; ++line) {
    for (int channel = 0; channel < gridChannels; ++channel) {
      if (sameItem(a.at(line, channel), b.at(line, channel))) continue;
      firstLine = std::min(firstLine, line);
      lastLine = std::max(lastLine, line);
      firstChannel = std::min(firstChannel, channel);
      lastChannel = std::max(lastChannel, channel);
    }
  }
  if (lastLine < 0) return false;
  piece.line = firstLine;
  piece.channel = firstChannel;
  piece.lines = lastLine - firstLine + 1;
  piece.channels = lastChannel - firstChannel + 1;
  for (int l = 0; l < piece.lines; ++l) {
    for (int c = 0; c < piece.channels; ++c) {
      piece.before.push_back(a.at(firstLine + l, firstChannel + c));
      piece.after.push_back(b.at(firstLine + l, firstChannel + c));
    }
  }
  return true;
}

// The pieces that take before's content to after's.
void addDifferences(Step& step, const Tune& before, const Tune& after) {
  for (int block = 0; block < blockCount; ++block) {
    if (block >= patternCount && !isTrackRiffBlock(block)) continue;
    const Grid& a = block < patternCount
                        ? before.patterns[static_cast<size_t>(block)]
                        : before.trackRiffs[static_cast<size_t>(block - firstTrackRiffBlock)];
    const Grid& b = block < patternCount
                        ? after.patterns[static_cast<size_t>(block)]
                        : after.trackRiffs[static_cast<size_t>(block - firstTrackRiffBlock)];
    CellsPiece piece;
    piece.grid = GridRef{block, 0};
    if (differingArea(a, b, piece)) step.pieces.emplace_back(std::move(piece));
  }
  for (int number = 0; number <= instrumentCount; ++number) {
    const Instrument& a = number == 0 ? before.instrumentBuffer : before.instrument(number);
    const Instrument& b = number == 0 ? after.instrumentBuffer : after.instrument(number);
    if (sameInstrument(a, b)) continue;
    step.pieces.emplace_back(InstrumentPiece{number, true, imageOf(a, true), imageOf(b, true)});
  }
  if (before.orderList != after.orderList) {
    step.pieces.emplace_back(OrderPiece{before.orderList, after.orderList});
  }
  for (int line = 0; line < descriptionLines; ++line) {
    const auto& a = before.description[static_cast<size_t>(line)];
    const auto& b = after.description[static_cast<size_t>(line)];
    if (a != b) step.pieces.emplace_back(DescriptionPiece{line, a, b});
  }
  const TuneValues a = tuneValues(before), b = tuneValues(after);
  if (a != b) {
    step.pieces.emplace_back(ValuesPiece{a, b});
  }
}

// The place of a cell change: its block, line and channel with the rest of the selection.
EditPlace cellPlace(int block, int line, int channel) {
  EditPlace place = currentPlace();
  place.selection.currentPattern = block;
  place.selection.currentLine = line;
  place.selection.currentChannel = channel;
  return place;
}

}  // namespace

bool sameInstrument(const Instrument& a, const Instrument& b) {
  return sameSettings(a, b) && sameRiff(a, b);
}


namespace {
// The cells, and with them in the same step the tune-wide values when given.
void changeCells(int block, int firstLine, int firstChannel, int lines, int channels,
                 std::span<const PatternItem> items, const TuneValues* values,
                 std::string_view name) {
  if (firstLine < 0 || firstChannel < 0 || lines < 1 || channels < 1) return;
  if (items.size() < static_cast<size_t>(lines) * static_cast<size_t>(channels)) return;
  AudioStateLock lock;
  const GridRef ref = gridRefFor(block);
  Grid* grid = resolveGrid(ref, false);
  if (grid == nullptr) return;
  CellsPiece piece;
  piece.grid = ref;
  piece.line = firstLine;
  piece.channel = firstChannel;
  piece.lines = std::min(lines, gridLines - firstLine);
  piece.channels = std::min(channels, gridChannels - firstChannel);
  if (piece.lines < 1 || piece.channels < 1) return;
  bool changed = false;
  for (int l = 0; l < piece.lines; ++l) {
    for (int c = 0; c < piece.channels; ++c) {
      const PatternItem& old = grid->at(firstLine + l, firstChannel + c);
      const PatternItem& wanted = items[static_cast<size_t>(l * channels + c)];
      changed = changed || !sameItem(old, wanted);
      piece.before.push_back(old);
      piece.after.push_back(wanted);
    }
  }
  history.typingOpen = false;
  const TuneValues old = tuneValues(tune);
  const bool valuesChange = values != nullptr && *values != old;
  if (!changed && !valuesChange) return;
  Step step{name, cellPlace(block, firstLine, firstChannel), {}, 0, {}};
  if (valuesChange) {
    step.pieces.emplace_back(ValuesPiece{old, *values});
    applyPiece(step.pieces.back(), true);
  }
  applyCells(piece, true);
  step.pieces.emplace_back(std::move(piece));
  pushStep(std::move(step));
}
}  // namespace

void setCells(int block, int firstLine, int firstChannel, int lines, int channels,
              std::span<const PatternItem> items, std::string_view name) {
  changeCells(block, firstLine, firstChannel, lines, channels, items, nullptr, name);
}

void setCell(int block, int line, int channel, const PatternItem& item, std::string_view name) {
  setCells(block, line, channel, 1, 1, std::span<const PatternItem>(&item, 1), name);
}

void setCellAndValues(int block, int line, int channel, const PatternItem& item,
                      const TuneValues& values, std::string_view name) {
  changeCells(block, line, channel, 1, 1, std::span<const PatternItem>(&item, 1), &values, name);
}

namespace {
// One channel's items from line on move by one line: down (direction 1, the last is lost) or up
// (direction -1, an empty item comes in at line 63).
void shiftChannel(int block, int line, int channel, int direction, std::string_view name) {
  if (line < 0 || line >= gridLines || channel < 0 || channel >= gridChannels) return;
  AudioStateLock lock;
  const Grid* grid = resolveGrid(gridRefFor(block), false);
  if (grid == nullptr) return;
  std::array<PatternItem, gridLines> column{};
  for (int l = line; l < gridLines; ++l) {
    const int from = l - direction;
    if (from >= line && from < gridLines) {
      column[static_cast<size_t>(l - line)] = grid->at(from, channel);
    }
  }
  setCells(block, line, channel, gridLines - line, 1, column, name);
}
}  // namespace

void insertGridLine(int block, int line, int channel) {
  shiftChannel(block, line, channel, 1, stepName::lineInsert);
}

void deleteGridLine(int block, int line, int channel) {
  shiftChannel(block, line, channel, -1, stepName::lineDelete);
}

namespace {
void changeInstrument(int number, const Instrument& value, bool withRiff, std::string_view name,
                      bool typing) {
  if (number < 0 || number > instrumentCount) return;
  AudioStateLock lock;
  Instrument& target = instrumentSlot(number);
  const bool riffChanges = withRiff && !sameRiff(target, value);
  const TypingField field{typing ? 2 : 0, number};
  if (sameSettings(target, value) && !riffChanges) {
    if (!typing) history.typingOpen = false;
    return;
  }
  if (Step* joined = typing ? typingStepFor(field) : nullptr) {
    auto& piece = std::get<InstrumentPiece>(joined->pieces.front());
    if (!piece.withRiff && !riffChanges) {
      copyInstrumentSettings(value, piece.after);
      applyInstrument(number, piece.after, false);
      return;
    }
  }
  InstrumentPiece piece{number, riffChanges, imageOf(target, riffChanges),
                        imageOf(value, riffChanges)};
  EditPlace place = currentPlace();
  if (number != 0) place.selection.currentInstrument = number;
  applyInstrument(number, piece.after, riffChanges);
  Step step{name, place, {}, 0, field};
  step.pieces.emplace_back(std::move(piece));
  pushStep(std::move(step));
}
}  // namespace

void setInstrument(int number, const Instrument& value, std::string_view name) {
  changeInstrument(number, value, true, name, false);
}

void setInstrumentSettings(int number, const Instrument& value, std::string_view name,
                           bool typing) {
  changeInstrument(number, value, false, name, typing);
}

void correctInstrumentSettings(int number, const Instrument& value) {
  if (number < 0 || number > instrumentCount) return;
  AudioStateLock lock;
  if (sameSettings(instrumentSlot(number), value)) return;
  applyInstrument(number, value, false);
}

void setOrderList(const OrderList& list, std::string_view name) {
  AudioStateLock lock;
  history.typingOpen = false;
  if (list == tune.orderList) return;
  Step step{name, currentPlace(), {}, 0, {}};
  step.pieces.emplace_back(OrderPiece{tune.orderList, list});
  tune.orderList = list;
  pushStep(std::move(step));
}

void setDescriptionLine(int line, const std::array<uint8_t, descriptionColumns>& text,
                        bool typing) {
  if (line < 0 || line >= descriptionLines) return;
  AudioStateLock lock;
  auto& target = tune.description[static_cast<size_t>(line)];
  const TypingField field{typing ? 1 : 0, line};
  if (target == text) return;
  if (Step* joined = typing ? typingStepFor(field) : nullptr) {
    std::get<DescriptionPiece>(joined->pieces.front()).after = text;
    target = text;
    return;
  }
  Step step{stepName::description, currentPlace(), {}, 0, field};
  step.pieces.emplace_back(DescriptionPiece{line, target, text});
  target = text;
  pushStep(std::move(step));
}

void setTuneValues(const TuneValues& values, std::string_view name) {
  AudioStateLock lock;
  history.typingOpen = false;
  const TuneValues old = tuneValues(tune);
  if (old == values) return;
  Step step{name, currentPlace(), {}, 0, {}};
  step.pieces.emplace_back(ValuesPiece{old, values});
  applyPiece(step.pieces.front(), true);
  pushStep(std::move(step));
}

void replaceWholeTune(Tune& replacement, std::string_view name) {
  AudioStateLock lock;
  history.typingOpen = false;
  Step step{name, currentPlace(), {}, 0, {}};
  // As replaceTune, but the old content is kept in replacement rather than cleared first.
  tune.blocks[instrumentRiffSlot] = nullptr;
  selection = Selection{};
  swapTuneContent(tune, replacement);
  setBpm(tune.bpm);
  addDifferences(step, replacement, tune);
  if (!step.pieces.empty()) pushStep(std::move(step));
}

void endTyping() {
  history.typingOpen = false;
}

EditOutcome undoEdit() {
  AudioStateLock lock;
  history.typingOpen = false;
  if (history.position == 0) return {};
  const Step& step = history.steps[--history.position];
  // Pieces go back in the reverse order of their making, so overlapping pieces end as before.
  for (auto piece = step.pieces.rbegin(); piece != step.pieces.rend(); ++piece) {
    applyPiece(*piece, false);
  }
  return EditOutcome{true, step.name, step.place};
}

EditOutcome redoEdit() {
  AudioStateLock lock;
  history.typingOpen = false;
  if (history.position == history.steps.size()) return {};
  const Step& step = history.steps[history.position++];
  for (const Piece& piece : step.pieces) applyPiece(piece, true);
  return EditOutcome{true, step.name, step.place};
}

void clearEditHistory() {
  AudioStateLock lock;
  history = History{};
}

