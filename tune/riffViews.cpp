// Riff views: swapping the shown grid with its partner and editing the current instrument's riff.
#include "tune/riffViews.h"

#include <utility>

#include "tune/tune.h"

namespace {
constexpr int patternEditorWindow = 0;
constexpr int instrumentEditorWindow = 1;

void switchEditor(int window) {
  if (tuneHooks.switchEditor) tuneHooks.switchEditor(window);
}

void swapWithOther() {
  std::swap(currentPattern, otherPattern);
  std::swap(currentLine, otherLine);
  std::swap(currentChannel, otherChannel);
  std::swap(currentColumn, otherColumn);
}

void enterInstrumentRiff() {
  Instrument& instrument = tune.instrument(currentInstrument);
  if (!ensureInstrumentRiff(instrument)) return;
  switchEditor(patternEditorWindow);
  savedPattern = currentPattern;
  savedLine = currentLine;
  savedChannel = currentChannel;
  savedColumn = currentColumn;
  currentPattern = instrumentRiffSlot;
  tune.blocks[instrumentRiffSlot] = instrument.riff.get();
  currentLine = currentChannel = currentColumn = 0;
}

void leaveInstrumentRiff() {
  currentPattern = savedPattern;
  currentLine = savedLine;
  currentChannel = savedChannel;
  currentColumn = savedColumn;
  tune.blocks[instrumentRiffSlot] = nullptr;
  switchEditor(instrumentEditorWindow);
  // An instrument never keeps an empty riff after editing.
  Instrument& instrument = tune.instrument(currentInstrument);
  if (instrument.riff && !instrument.riff->hasItems()) dropInstrumentRiff(instrument);
}
}  // namespace

void toggleInstrumentRiffEdit() {
  if (currentPattern == instrumentRiffSlot) {
    leaveInstrumentRiff();
  } else {
    enterInstrumentRiff();
  }
}

void toggleRiffDisplay() {
  if (currentPattern == instrumentRiffSlot) {
    leaveInstrumentRiff();
  } else {
    swapWithOther();
  }
}

void leaveRiffView() {
  if (currentPattern >= firstTrackRiffBlock &&
      currentPattern < firstTrackRiffBlock + trackRiffCount) {
    swapWithOther();
  }
  if (currentPattern == instrumentRiffSlot) leaveInstrumentRiff();
}
