// The main loop.
#include "app/mainLoop.h"

#include <algorithm>
#include <cstdio>

#include "app/hooks.h"
#include "app/input.h"
#include "app/keyTable.h"
#include "app/screenTemplates.h"
#include "app/shellCommands.h"
#include "app/sidePanels.h"
#include "app/textScreen.h"
#include "app/vgmExport.h"
#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "editors/editorLinks.h"
#include "editors/instrumentCommands.h"
#include "editors/patternCommands.h"
#include "editors/patternView.h"
#include "midi/midiInput.h"
#include "replayer/replayer.h"
#include "requester/fileDialogs.h"
#include "requester/fileRequester.h"

bool keepRunning = true;
char startupDirectory[512] = {};
std::vector<uint8_t> scratchBuffer;

PatternItem& cursorItem(int channel) {
  static PatternItem spare;
  if (channel < 0) channel = currentChannel;
  Grid* grid = currentPattern == instrumentRiffSlot
                   ? tune.instrument(currentInstrument).riff.get()
                   : tune.blocks[static_cast<size_t>(currentPattern)];
  if (grid == nullptr) {
    spare = PatternItem{};
    return spare;
  }
  return grid->at(currentLine, channel);
}

void installShellTuneHooks() {
  tuneHooks.showStatusMessage = showStatusMessage;
  tuneHooks.showPrompt = [](std::string_view text) { showPrompt(false, text); };
  tuneHooks.askYesNo = [](std::string_view question) { return showPrompt(true, question); };
  tuneHooks.stopAllSound = stopAllSound;
  instrumentCommandHooks.askInstrumentPath = [](bool save, bool systemDialog, char* path,
                                                size_t size) {
    const bool chosen = systemDialog ? (save ? saveFileDialog(instrumentFileKind)
                                             : openFileDialog(instrumentFileKind))
                                     : chooseFile(instrumentFileKind);
    if (chosen) std::snprintf(path, size, "%s", filePathBuffer);
    return chosen;
  };
  tuneHooks.switchEditor = [](int window) { switchEditor(static_cast<EditorWindow>(window)); };
  tuneHooks.resetForNewTune = [] {
    focusedEditor = patternEditor;
    resetPatternEditorForNewTune();
    resetMidiInputForNewTune();
    resetOrderEditorForNewTune();
    resetInstrumentEditorForNewTune();
    AudioStateLock lock;
    Replayer::resetForNewTune();
  };
}

bool setUpMainLoop() {
  initRequesterDirectory();
  installShellTuneHooks();
  if (!initialiseTuneAndChip()) return false;
  scratchBuffer.assign(scratchBufferSize, 0);
  decodeScreenTemplate(mainScreenCopy.cells, mainScreenTemplate(), mainScreenRows);
  buildSidePanels();
  cursorUnderline = false;
  textScreen = mainScreenCopy;
  newTune(false);
  programChipForNewRun();
  {
    AudioStateLock lock;
    resetPlayerClock();
  }
  setClockEnabled(true);
  trackDisplayMaximised = false;
  cursorX = 0;
  cursorY = hiddenCursorRow;
  showSplash();
  drawStatusFields();
  drawOrderList();
  drawInstrumentEditor();
  drawChannelHeaders();
  waitForKey();  // the splash stays until a key; the key itself is dropped
  {
    AudioStateLock lock;
    masterVolume = 64;
  }
  return true;
}

void mainLoopPass() {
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
    hold = sidePanelHold;
  }
  if (focusedEditor == patternEditor && !playing && hold == 0) {
    showSidePanel(patternCursorInEffectColumn() ? effectsPanel : logoPanel);
  }
  KeyCode code = pollInput();
  processMidiInput();
  if (code != noKey) dispatchMainKey(code);
}

void dispatchMainKey(KeyCode code) {
  if (nameEditingKey(code)) return;
  uint8_t character = keyCharacter(code);
  if (character < 0x80 && dispatchKey(code)) return;
  if (character == '!') {
    toggleCrtEffect();
  } else if (character == '$') {
    AudioStateLock lock;  // the audio callback reads the switch
    toggleBassBoost();
  } else if (focusedEditor != patternEditor || character >= 0x80) {
    jamKey(character);
  } else {
    patternNoteEntry(code);
  }
}

void runMainLoop() {
  if (!setUpMainLoop()) return;
  while (keepRunning) mainLoopPass();
  setClockEnabled(false);
  stopAllSound();
  // A VGM export still running is left to finish its file.
  finishVgmExport();
}
