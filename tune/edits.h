// The one door through which the live tune changes. Every edit operation takes the audio state
// lock, changes the tune, and records what it changed (the cells, instrument, order list,
// description line or values, before and after) as one step of the undo history. Undo and redo
// put those back. Loading a tune starts a fresh history; saving marks the point the tune counts
// as unmodified at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tune/tune.h"

// Which editor window and which item in it the front end showed when a change was made. The core
// only keeps the two numbers and hands them back with an undo; their meaning is the front end's.
struct EditView {
  int editor = -1;
  int item = -1;
};

// Where a change was made: the selection as it was (for cell changes: the changed cell's block,
// line and channel) and the front end's view.
struct EditPlace {
  Selection selection;
  EditView view;
};

// Asked at every edit which editor and item are shown; set by the front end at start-up, null
// where there is no screen.
class EditViewSource {
 public:
  virtual EditView currentEditView() const = 0;

 protected:
  ~EditViewSource() = default;
};
extern EditViewSource* editViewSource;

// What undo or redo did. done false: there was nothing to undo or redo. name is the step's name
// (a literal given to the edit operation), place where it was made.
struct EditOutcome {
  bool done = false;
  std::string_view name;
  EditPlace place;
};

// The tune-wide values: ticks per line, BPM, the slow timer mode, whether H, J, K, Q and S act
// and the chip's percussion mode.
struct TuneValues {
  uint8_t speed = defaultSpeed;
  uint16_t bpm = defaultBpm;
  bool slowTimer = false;
  bool extendedEffects = true;
  bool percussion = false;
  bool operator==(const TuneValues&) const = default;
};
TuneValues tuneValues(const Tune& t);

// Step names are literals, short enough to follow "Undo: " in a 20-character status message.
namespace stepName {
inline constexpr std::string_view noteEntry = "note entry";
inline constexpr std::string_view valueEntry = "value entry";
inline constexpr std::string_view keyOff = "key off";
inline constexpr std::string_view wipe = "wipe";
inline constexpr std::string_view lineInsert = "line insert";
inline constexpr std::string_view lineDelete = "line delete";
inline constexpr std::string_view paste = "paste";
inline constexpr std::string_view patternPaste = "pattern paste";
inline constexpr std::string_view midiNote = "MIDI note";
inline constexpr std::string_view orderEdit = "order edit";
inline constexpr std::string_view orderInsert = "order insert";
inline constexpr std::string_view orderDelete = "order delete";
inline constexpr std::string_view jumpMarker = "jump marker";
inline constexpr std::string_view instrumentItem = "instr. item";
inline constexpr std::string_view instrumentName = "name";
inline constexpr std::string_view operatorPaste = "operator paste";
inline constexpr std::string_view instrumentCopy = "instr. copy";
inline constexpr std::string_view instrumentPaste = "instr. paste";
inline constexpr std::string_view instrumentWipe = "instr. wipe";
inline constexpr std::string_view instrumentLoad = "instr. load";
inline constexpr std::string_view description = "description";
inline constexpr std::string_view speed = "speed";
inline constexpr std::string_view bpm = "BPM";
inline constexpr std::string_view timerMode = "timer mode";
inline constexpr std::string_view percussion = "percussion";
inline constexpr std::string_view clearTune = "clear tune";
inline constexpr std::string_view transpose = "transpose";
inline constexpr std::string_view interpolate = "interpolate";
inline constexpr std::string_view setInstrument = "set instrument";
inline constexpr std::string_view cut = "cut";
inline constexpr std::string_view expand = "expand";
inline constexpr std::string_view shrink = "shrink";
}  // namespace stepName

// Blocks are those of Tune::blocks: 0-99, 200-209, and 255, which stands for the riff of the
// current instrument (the step remembers the instrument, not the slot). A block without a grid
// changes nothing. items holds lines x channels items, line by line; the area is cut to the grid.
void setCells(int block, int firstLine, int firstChannel, int lines, int channels,
              std::span<const PatternItem> items, std::string_view name);
void setCell(int block, int line, int channel, const PatternItem& item, std::string_view name);
// One cell and, in the same step, the tune-wide values: typing H, J, K, Q or S into a tune from
// before they acted switches them on with it.
void setCellAndValues(int block, int line, int channel, const PatternItem& item,
                      const TuneValues& values, std::string_view name);
// One channel's items from line down move one line down (the last is lost) or up (an empty item
// comes in at line 63).
void insertGridLine(int block, int line, int channel);
void deleteGridLine(int block, int line, int channel);

// Instrument 1-127, or 0 for the instrument copy buffer. setInstrument replaces everything, the
// riff included (value without riff: the instrument's riff goes); setInstrumentSettings keeps the
// instrument's riff. typing: a step that follows a typing step on the same instrument joins it.
void setInstrument(int number, const Instrument& value, std::string_view name);
void setInstrumentSettings(int number, const Instrument& value, std::string_view name,
                           bool typing = false);
// A correction that nobody would want to undo, kept out of the history: the instrument editor
// stores a value it shows cut to its range (a MIDI port that went away), and the librarian an
// all-blank name as none. An undo past it would only bring back what the display corrects again.
void correctInstrumentSettings(int number, const Instrument& value);

void setOrderList(const OrderList& list, std::string_view name);
// typing: joins the step before when that typed into the same line.
void setDescriptionLine(int line, const std::array<uint8_t, descriptionColumns>& text,
                        bool typing);
void setTuneValues(const TuneValues& values, std::string_view name);
// The live tune takes replacement's content as replaceTune does (selection new, BPM clamped);
// replacement ends holding the old content. One step: only what differs is kept.
void replaceWholeTune(Tune& replacement, std::string_view name);

// The next typing edit starts a step of its own (the text field was left).
void endTyping();

EditOutcome undoEdit();
EditOutcome redoEdit();

// After a tune was loaded: no history.
void clearEditHistory();

// The bounds of the history: the oldest steps go first past either.
inline constexpr size_t editHistoryStepLimit = 4096;
inline constexpr size_t editHistoryByteLimit = size_t{48} << 20;

bool sameInstrument(const Instrument& a, const Instrument& b);
