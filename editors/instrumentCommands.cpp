// The instrument file commands on the current instrument.
#include "editors/instrumentCommands.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/fileCommands.h"
#include "app/input.h"
#include "app/shellCommands.h"
#include "app/textScreen.h"
#include "audio/audioOutput.h"
#include "editors/instrumentEditor.h"
#include "editors/patternView.h"
#include "editors/textInput.h"
#include "replayer/replayer.h"
#include "requester/fileRequester.h"
#include "tune/instrumentFile.h"

InstrumentCommandHooks instrumentCommandHooks;

namespace {

constexpr size_t pathCapacity = 256;

bool choosePath(bool save, char (&path)[pathCapacity]) {
  setTrackDisplayMaximised(false);
  path[0] = '\0';
  auto ask = instrumentCommandHooks.askInstrumentPath ? instrumentCommandHooks.askInstrumentPath
                                                      : askInstrumentPathInPrompt;
  if (!ask(save, shiftHeld, path, pathCapacity)) return false;
  path[pathCapacity - 1] = '\0';
  return path[0] != '\0';
}

}  // namespace

bool askInstrumentPathInPrompt(bool, bool, char* path, size_t size) {
  static constexpr TextInputLayout layout{78, 3, instrumentFileLabel, 20, 56, pathCapacity - 1};
  std::string text;
  const size_t length = editTextInput(layout, text);
  if (length == 0 || size == 0) return false;
  const size_t kept = std::min(length, size - 1);
  std::copy_n(text.data(), kept, path);
  path[kept] = '\0';
  return true;
}

void loadInstrumentCommand(uint16_t) {
  FileCommandScope busy;
  char path[pathCapacity];
  if (!choosePath(false, path)) return;
  // The file is read into a copy; the live instrument changes only when all of it loaded, and a
  // playing song goes on with the new settings.
  Instrument loaded;
  copyInstrumentSettings(tune.instrument(selection.currentInstrument), loaded);
  const FileResult result = loadInstrumentFile(path, loaded);
  if (!result.ok) {
    showPrompt(false, result.message);
    return;
  }
  {
    AudioStateLock lock;
    replaceInstrument(tune.instrument(selection.currentInstrument), loaded);
  }
  drawInstrumentEditor();
  showStatusMessage(result.message);
}

void saveInstrumentCommand(uint16_t) {
  FileCommandScope busy;
  char path[pathCapacity];
  if (!choosePath(true, path)) return;
  if (!confirmOverwrite(path)) return;
  const FileResult result = saveInstrumentFile(path, tune.instrument(selection.currentInstrument));
  if (result.ok) {
    showStatusMessage(result.message);
  } else {
    showPrompt(false, result.message);
  }
}
