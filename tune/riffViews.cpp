// Riff views: swapping the shown grid with its partner and editing the current instrument's riff.
#include "tune/riffViews.h"

#include <utility>

#include "tune/tune.h"

namespace {
void swapWithOther() {
  Selection& s = selection;
  std::swap(s.currentPattern, s.otherPattern);
  std::swap(s.currentLine, s.otherLine);
  std::swap(s.currentChannel, s.otherChannel);
  std::swap(s.currentColumn, s.otherColumn);
}

RiffViewFocus enterInstrumentRiff() {
  Selection& s = selection;
  Instrument& instrument = tune.instrument(s.currentInstrument);
  if (!ensureInstrumentRiff(instrument)) return RiffViewFocus::unchanged;
  s.savedPattern = s.currentPattern;
  s.savedLine = s.currentLine;
  s.savedChannel = s.currentChannel;
  s.savedColumn = s.currentColumn;
  s.currentPattern = instrumentRiffSlot;
  tune.blocks[instrumentRiffSlot] = instrument.riff.get();
  s.currentLine = s.currentChannel = s.currentColumn = 0;
  return RiffViewFocus::patternEditor;
}

RiffViewFocus leaveInstrumentRiff() {
  Selection& s = selection;
  s.currentPattern = s.savedPattern;
  s.currentLine = s.savedLine;
  s.currentChannel = s.savedChannel;
  s.currentColumn = s.savedColumn;
  tune.blocks[instrumentRiffSlot] = nullptr;
  // An instrument never keeps an empty riff after editing.
  Instrument& instrument = tune.instrument(s.currentInstrument);
  if (instrument.riff && !instrument.riff->hasItems()) dropInstrumentRiff(instrument);
  return RiffViewFocus::instrumentEditor;
}
}  // namespace

RiffViewFocus toggleInstrumentRiffEdit() {
  if (selection.currentPattern == instrumentRiffSlot) return leaveInstrumentRiff();
  return enterInstrumentRiff();
}

RiffViewFocus toggleRiffDisplay() {
  if (selection.currentPattern == instrumentRiffSlot) return leaveInstrumentRiff();
  swapWithOther();
  return RiffViewFocus::unchanged;
}

RiffViewFocus leaveRiffView() {
  if (isTrackRiffBlock(selection.currentPattern)) swapWithOther();
  if (selection.currentPattern == instrumentRiffSlot) return leaveInstrumentRiff();
  return RiffViewFocus::unchanged;
}
