// The mouse targets of the screen: the channel headers, the Line / Pattern / Octave / Speed fields
// and the timer mode field, and the track area here; the order list and the instrument editor
// through their links. Clicks and drags test the targets in the order channel headers, order
// list, instrument items, fields, track area, instrument name; the wheel in the order order list,
// track area, fields, instrument items.
//
// In the large track view the order list and the instrument editor are not on the screen, so
// their targets do not act, and the headers and fields are taken where that view draws them:
// a click means what the user sees under the pointer.
#include <algorithm>

#include "app/fileCommands.h"
#include "app/shellCommands.h"
#include "audio/audioOutput.h"
#include "editors/editorLinks.h"
#include "editors/patternCommands.h"
#include "editors/patternView.h"
#include "replayer/replayer.h"
#include "screen/playback.h"
#include "screen/sidePanels.h"
#include "tune/edits.h"
#include "tune/tune.h"

namespace {

enum class Field { none, line, pattern, octave, speed, fileName, timerMode };

Field fieldAt(int column, int row) {
  if (row != trackLayout().fieldRow) return Field::none;
  if (column >= 2 && column <= 9) return Field::line;
  if (column >= 13 && column <= 23) return Field::pattern;
  if (column >= 27 && column <= 36) return Field::octave;
  if (column >= 40 && column <= 48) return Field::speed;
  if (column >= 52 && column <= 69) return Field::fileName;
  if (column >= 72 && column <= 79) return Field::timerMode;
  return Field::none;
}

// The channel whose header holds the cell, or -1.
int headerChannelAt(int column, int row) {
  if (row != trackLayout().headerRow) return -1;
  for (int c = 0; c < gridChannels; ++c) {
    const int x = 2 + channelFieldWidth * c;
    if (column >= x && column <= x + 2) return c;
  }
  return -1;
}

bool inTrackArea(int row) {
  const TrackLayout& layout = trackLayout();
  return row >= layout.firstRow && row < layout.firstRow + layout.rowCount;
}

bool upperScreenShown() {
  return !screen.trackDisplayMaximised;
}

// Puts the cursor on the clicked line (clamped to the grid), channel and item column.
void placeCursor(int column, int row) {
  const int line =
      std::clamp(selection.currentLine + row - trackLayout().cursorRow, 0, gridLines - 1);
  const int channel = std::clamp(column / channelFieldWidth, 0, gridChannels - 1);
  // Cells 0-1 are the note name, 2 its octave, then one cell per column; the separator counts as
  // the last column of its channel.
  const int cell = column - channel * channelFieldWidth;
  const int itemColumn = cell <= 1 ? 0 : std::min(cell - 1, 6);
  switchEditor(patternEditor);
  AudioStateLock lock;
  selection.currentLine = line;
  selection.currentChannel = channel;
  selection.currentColumn = std::max(itemColumn, firstColumn(channel));
}

// A change of a field's value by a drag; true when the value changed.
bool dragField(Field field, int steps) {
  AudioStateLock lock;
  switch (field) {
    case Field::line: {
      const int old = selection.currentLine;
      selection.currentLine = std::clamp(old + steps, 0, gridLines - 1);
      return old != selection.currentLine;
    }
    case Field::pattern: {
      if (selection.currentPattern == instrumentRiffSlot) return false;
      const int lowest = isTrackRiffBlock(selection.currentPattern) ? firstTrackRiffBlock : 0;
      const int highest = isTrackRiffBlock(selection.currentPattern)
                              ? firstTrackRiffBlock + trackRiffCount - 1
                              : patternCount - 1;
      const int old = selection.currentPattern;
      selection.currentPattern = std::clamp(selection.currentPattern + steps, lowest, highest);
      return old != selection.currentPattern;
    }
    case Field::octave: {
      const int old = replayer.currentOctave;
      replayer.currentOctave = static_cast<uint16_t>(std::clamp(old + steps, 0, 7));
      return old != replayer.currentOctave;
    }
    case Field::speed: {
      const int old = tune.speed;
      TuneValues values = tuneValues(tune);
      values.speed = static_cast<uint8_t>(std::clamp(old + steps, 1, 31));
      setTuneValues(values, stepName::speed);
      return old != tune.speed;
    }
    default:
      return false;
  }
}

// The wheel on a field: away from the user (direction -1) counts up.
bool wheelField(Field field, int direction) {
  using Command = void (*)(uint16_t);
  Command upward = nullptr, downward = nullptr;
  switch (field) {
    // The line number grows away from the user, as it does when the field is dragged up.
    case Field::line:
      upward = patternCursorDown, downward = patternCursorUp;
      break;
    case Field::pattern:
      upward = nextTrack, downward = previousTrack;
      break;
    case Field::octave:
      upward = octaveUp, downward = octaveDown;
      break;
    case Field::speed:
      upward = speedUp, downward = speedDown;
      break;
    default:
      return false;
  }
  (direction < 0 ? upward : downward)(0);
  return true;
}

}  // namespace

bool mouseClick(int column, int row) {
  endNameEditing();
  const int channel = headerChannelAt(column, row);
  if (channel >= 0) {
    toggleChannel(static_cast<uint16_t>(channel));
    return true;
  }
  if (upperScreenShown()) {
    if (orderListMouseClick(column, row)) return true;
    if (instrumentItemsMouseClick(column, row)) return true;
  }
  switch (fieldAt(column, row)) {
    case Field::timerMode:
      toggleTimerMode(0);
      return true;
    case Field::fileName:
      loadTuneCommand(1);  // the system dialog, as Ctrl-O
      return true;
    case Field::none:
      break;
    default:
      return false;  // the other fields take drags and the wheel only
  }
  if (inTrackArea(row)) {
    placeCursor(column, row);
    return true;
  }
  return upperScreenShown() && instrumentNameMouseClick(column, row);
}

bool mouseDrag(int column, int row, int steps) {
  if (headerChannelAt(column, row) >= 0) return false;
  if (upperScreenShown()) {
    if (orderListMouseDrag(column, row, steps)) return true;
    if (instrumentItemsMouseDrag(column, row, steps)) return true;
  }
  return dragField(fieldAt(column, row), steps);
}

bool mouseWheel(int column, int row, int direction) {
  endNameEditing();
  if (direction == 0) return false;
  if (upperScreenShown() && orderListMouseWheel(column, row, direction)) return true;
  if (inTrackArea(row)) {
    AudioStateLock lock;
    selection.currentLine = std::clamp(selection.currentLine + direction, 0, gridLines - 1);
    return true;
  }
  if (wheelField(fieldAt(column, row), direction)) return true;
  return upperScreenShown() && instrumentItemsMouseWheel(column, row, direction);
}
