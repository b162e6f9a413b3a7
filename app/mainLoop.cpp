// The main loop.
#include "app/mainLoop.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/fileCommands.h"
#include "app/keyTable.h"
#include "app/recovery.h"
#include "app/shellCommands.h"
#include "app/undoCommands.h"
#include "app/vgmExport.h"
#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "audio/wavRecording.h"
#include "chip/fmChip.h"
#include "app/instrumentFileCommands.h"
#include "librarian/librarianScreen.h"
#include "editors/instrumentEditor.h"
#include "editors/orderListEditor.h"
#include "editors/patternCommands.h"
#include "app/patternMouse.h"
#include "editors/patternView.h"
#include "editors/midiNotes.h"
#include "midi/midiInput.h"
#include "screen/mainScreenParts.h"
#include "screen/midiInputState.h"
#include "replayer/replayer.h"
#include "requester/fileDialogs.h"
#include "requester/fileRequester.h"
#include "screen/input.h"
#include "screen/playback.h"
#include "screen/prompts.h"
#include "screen/task.h"
#include "screen/screenTemplates.h"
#include "screen/sidePanels.h"
#include "screen/textScreen.h"
#include "tune/fileMessages.h"
#include "tune/tune.h"

MainLoop mainLoop;

namespace {

bool patternCursorInEffectColumn() {
  AudioStateLock lock;
  return selection.currentColumn == 4;
}

Task<std::string> askInstrumentPath(bool save, bool systemDialog) {
  bool chosen;
  if (!systemDialog) {
    chosen = co_await chooseFile(instrumentFileKind);
  } else if (save) {
    chosen = co_await saveFileDialog(instrumentFileKind);
  } else {
    chosen = co_await openFileDialog(instrumentFileKind);
  }
  std::string path;
  if (chosen) path = requester.filePathBuffer;
  co_return path;
}

Task<std::string> chooseLibraryImportPath() {
  co_return co_await chooseInstrumentPath(false);
}

Task<std::string> chooseLibraryExportPath() {
  co_return co_await chooseInstrumentPath(true);
}

// After the splash, whose key it takes: the tune of the command line, then the offer of one an
// earlier session left. A recovered tune replaces the command line's, which a file holds, never
// the other way round.
Task<> afterSplash() {
  co_await nextKey();
  {
    AudioStateLock lock;
    replayer.masterVolume = 64;
  }
  if (!mainLoop.startupTunePath.empty()) co_await loadTuneFile(mainLoop.startupTunePath);
  co_await offerLeftRecovery();
}
}  // namespace

void createChip() { mainLoop.chip = std::make_unique<FmChip>(outputRate); }

void setClockEnabled(bool enabled) {
  AudioStateLock lock;
  playerClock.clockEnabled = enabled;
}

void connectFrontEnd() {
  input.targets.mouseClick = mouseClick;
  input.targets.mouseDrag = mouseDrag;
  input.targets.mouseWheel = mouseWheel;
  input.targets.drawMarks = drawReplayerMarks;
  input.targets.pollMidi = pollMidiMessage;
  instrumentCommandHooks.askInstrumentPath = askInstrumentPath;
  librarian.hooks = LibrarianHooks{chooseLibraryImportPath, watchLibrary, stopWatchingLibrary,
                                   offerLeftLibraryChanges, chooseLibraryExportPath};
  mainScreenParts = MainScreenParts{drawInstrumentEditor, drawChannelHeaders, drawStatusFields};
}

void drawReplayerMarks() {
  ShellMarks marks;
  bool statusRunning, panelHeld;
  {
    AudioStateLock lock;
    marks = takeShellMarks();
    statusRunning = interfaceTimers.statusMessageTimer != 0;
    panelHeld = interfaceTimers.sidePanelHold != 0;
  }
  if (marks.redrawPatternView) drawPatternView();
  if (marks.redrawPlayPosition) {
    drawStatusFields();
    drawOrderList();
  }
  if (marks.metersChanged) drawChannelMeters(marks.meterLevel, marks.meterFlash);
  // A message or panel shown since its countdown ran out started a new countdown and stays.
  if (marks.restoreLogo && !panelHeld) restoreLogoPanel();
  if (marks.clearStatusMessage && !statusRunning) clearStatusField();
  if (marks.wavWritten) showStatusMessage(wavDoneMessage);
  // A recording that could not be written whole was not put in place.
  if (marks.wavWriteFailed) postMessage(std::string(fileWriteErrorMessage));
  pollVgmExport();
}

bool setUpMainLoop() {
  initRequesterDirectory();
  connectFrontEnd();
  {
    AudioStateLock lock;
    replayer.resetChannels();
  }
  decodeScreenTemplate(screen.mainScreenCopy.cells, mainScreenTemplate(), mainScreenRows);
  buildSidePanels();
  screen.cursorUnderline = false;
  textScreen = screen.mainScreenCopy;
  installEditViewSource();
  startNewTune(false);
  {
    AudioStateLock lock;
    replayer.startUp(mainLoop.chip.get());
    startUpAudio();
    playerClock.reset();
    interfaceTimers.sidePanelCovered = false;
  }
  setClockEnabled(true);
  screen.trackDisplayMaximised = false;
  screen.cursorX = 0;
  screen.cursorY = hiddenCursorRow;
  showSplash();
  drawStatusFields();
  drawOrderList();
  drawInstrumentEditor();
  drawChannelHeaders();
  // The splash stays until a key; the key itself is dropped.
  startTask(afterSplash());
  return true;
}

void mainLoopPass() {
  // A message posted where nothing could wait for its key comes first, once nothing else waits.
  std::string posted;
  if (!taskWaiting() && takePostedMessage(posted)) {
    startTask(tell(std::move(posted)));
    return;
  }
  if (taskWaiting()) {
    // A screen of its own, or a question, waits: it has drawn what it shows, and the loop reads
    // what it wants next (the marks, presentation and the recovery copy go on in the wait).
    deliverNextInput();
    return;
  }
  bool playing = songPlaying();
  if (!playing) {
    drawPatternView();
    drawStatusFields();
    drawOrderList();
  }
  drawInstrumentEditor();
  drawChannelHeaders();
  uint16_t hold;
  {
    AudioStateLock lock;
    hold = interfaceTimers.sidePanelHold;
  }
  if (patternEditing.focusedEditor == patternEditor && !playing && hold == 0) {
    showSidePanel(patternCursorInEffectColumn() ? effectsPanelFor(tune.extendedEffects)
                                                : sidePanels.logoPanel);
  }
  KeyCode code = pollInput();
  processMidiInput();
  if (code != noKey) dispatchMainKey(code);
}

void dispatchMainKey(KeyCode code) {
  if (nameEditingKey(code)) return;
  uint8_t character = keyCharacter(code);
  // A letter with Alt: the BIOS's Alt code (the scan code alone) goes to the rows that take it,
  // the block commands; any other letter stands as typed.
  const bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
  if (input.altHeld && letter && findKeyBinding(static_cast<KeyCode>(code & 0xFF00)) >= 0) {
    dispatchKey(static_cast<KeyCode>(code & 0xFF00));
    return;
  }
  if (character < 0x80 && dispatchKey(code)) return;
  if (character == '!') {
    toggleCrtEffect();
  } else if (character == '$') {
    bool on;
    {
      AudioStateLock lock;  // the audio callback reads the switch
      on = toggleBassBoost();
    }
    showStatusMessage(on ? "Bass-boost ON" : "Bass-boost OFF");
  } else if (patternEditing.focusedEditor != patternEditor || character >= 0x80) {
    jamKey(character);
  } else {
    patternNoteEntry(code);
  }
}

void runMainLoop() {
  if (!setUpMainLoop()) return;
  while (mainLoop.keepRunning) mainLoopPass();
  setClockEnabled(false);
  stopAllSound();
  // A VGM export still running is left to finish its file.
  finishVgmExport();
  // The exit question was answered yes: the user let go of what was not saved.
  endRecovery();
}
