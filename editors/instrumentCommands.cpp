// The instrument file commands on the current instrument.
#include "editors/instrumentCommands.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/input.h"
#include "app/shellCommands.h"
#include "app/textScreen.h"
#include "audio/audioOutput.h"
#include "editors/instrumentEditor.h"
#include "editors/textInput.h"
#include "replayer/replayer.h"
#include "tune/instrumentFile.h"

InstrumentCommandHooks instrumentCommandHooks;

namespace {

constexpr size_t pathCapacity = 256;

// The replayer holds back its play position redraws while a file command uses the screen.
class FileCommandFlag {
 public:
  FileCommandFlag() {
    AudioStateLock lock;
    playFlags |= playFlagFileCommand;
  }
  ~FileCommandFlag() {
    AudioStateLock lock;
    playFlags &= static_cast<uint16_t>(~playFlagFileCommand);
  }
  FileCommandFlag(const FileCommandFlag&) = delete;
  FileCommandFlag& operator=(const FileCommandFlag&) = delete;
};

bool choosePath(bool save, char (&path)[pathCapacity]) {
  setTrackDisplaySize(false);
  path[0] = '\0';
  auto ask = instrumentCommandHooks.askInstrumentPath ? instrumentCommandHooks.askInstrumentPath
                                                      : askInstrumentPathInPrompt;
  if (!ask(save, shiftHeld, path, pathCapacity)) return false;
  path[pathCapacity - 1] = '\0';
  return path[0] != '\0';
}

}  // namespace

void setTrackDisplayMaximisedPlainly(bool maximised) {
  if (trackDisplayMaximised == maximised) return;
  AudioStateLock lock;
  trackDisplayMaximised = maximised;
  // The upper screen comes back as the main screen has it; the editors draw into it next pass.
  if (!maximised) std::copy_n(&mainScreenCopy.at(0, 2), 24 * screenColumns, &textScreen.at(0, 2));
}

void setTrackDisplaySize(bool maximised) {
  if (instrumentCommandHooks.setTrackDisplayMaximised) {
    instrumentCommandHooks.setTrackDisplayMaximised(maximised);
  } else {
    setTrackDisplayMaximisedPlainly(maximised);
  }
}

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

bool confirmOverwriteInPrompt(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return true;
  std::fclose(file);
  return showPrompt(true, overwriteQuestion);
}

void loadInstrumentCommand(uint16_t) {
  FileCommandFlag busy;
  char path[pathCapacity];
  if (!choosePath(false, path)) return;
  // The file is read into a copy; the live instrument changes only when all of it loaded, and a
  // playing song goes on with the new settings.
  Instrument loaded;
  copyInstrumentSettings(tune.instrument(currentInstrument), loaded);
  const FileResult result = loadInstrumentFile(path, loaded);
  if (!result.ok) {
    showPrompt(false, result.message);
    return;
  }
  {
    AudioStateLock lock;
    replaceInstrument(tune.instrument(currentInstrument), loaded);
  }
  drawInstrumentEditor();
  showStatusMessage(result.message);
}

void saveInstrumentCommand(uint16_t) {
  FileCommandFlag busy;
  char path[pathCapacity];
  if (!choosePath(true, path)) return;
  auto confirm = instrumentCommandHooks.confirmOverwrite ? instrumentCommandHooks.confirmOverwrite
                                                         : confirmOverwriteInPrompt;
  if (!confirm(path)) return;
  const FileResult result = saveInstrumentFile(path, tune.instrument(currentInstrument));
  if (result.ok) {
    showStatusMessage(result.message);
  } else {
    showPrompt(false, result.message);
  }
}
