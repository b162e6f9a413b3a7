// The instrument file commands on the current instrument.
#include "app/instrumentFileCommands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "app/fileCommands.h"
#include "screen/instrumentTake.h"
#include "screen/input.h"
#include "screen/textScreen.h"
#include "audio/audioOutput.h"
#include "editors/instrumentChooser.h"
#include "editors/instrumentEditor.h"
#include "editors/patternView.h"
#include "screen/prompts.h"
#include "replayer/replayer.h"
#include "requester/fileRequester.h"
#include "tune/edits.h"
#include "tune/foreignInstruments.h"
#include "tune/instrumentFile.h"

InstrumentCommandHooks instrumentCommandHooks;

Task<std::string> chooseInstrumentPath(bool save) {
  setTrackDisplayMaximised(false);
  auto ask = instrumentCommandHooks.askInstrumentPath ? instrumentCommandHooks.askInstrumentPath
                                                      : askInstrumentPathInPrompt;
  std::string path = co_await ask(save, input.shiftHeld);
  if (path.size() >= filePathCapacity) path.clear();
  co_return path;
}

Task<std::string> askInstrumentPathInPrompt(bool, bool) {
  static constexpr TextInputLayout layout{78, 3, instrumentFileLabel, 20, 56, filePathCapacity - 1};
  std::string text;
  const size_t length = co_await editTextInput(layout, text);
  text.resize(length);
  co_return text;
}

namespace {

Task<> loadInstrument() {
  FileCommandScope busy;
  const std::string path = co_await chooseInstrumentPath(false);
  if (path.empty()) co_return;
  // The file is read into instruments of its own; the live instrument changes only when all of it
  // loaded, and a playing song goes on with the new settings.
  InstrumentFileContent content;
  const FileResult result =
      loadAnyInstrumentFile(path, tune.instrument(selection.currentInstrument), content);
  if (!result.ok) {
    co_await tell(fileResultText(result, promptTextCapacity));
    co_return;
  }
  if (isBankFormat(content.format)) {
    InstrumentTake take;
    const bool chosen = co_await chooseBankInstrument(std::string(pathFileName(path)), content);
    take.finish(stepName::instrumentLoad);
    if (chosen) showStatusMessage(result.message);
    co_return;
  }
  setInstrument(selection.currentInstrument, content.instruments.front(), stepName::instrumentLoad);
  drawInstrumentEditor();
  showStatusMessage(result.message);
}

Task<> saveInstrument() {
  FileCommandScope busy;
  const std::string path = co_await chooseInstrumentPath(true);
  if (path.empty()) co_return;
  const bool overwrite = co_await confirmOverwrite(path);
  if (!overwrite) co_return;
  const FileResult result = saveInstrumentFile(path, tune.instrument(selection.currentInstrument));
  if (result.ok) {
    showStatusMessage(result.message);
  } else {
    co_await tell(fileResultText(result, promptTextCapacity));
  }
}

}  // namespace

void loadInstrumentCommand(uint16_t) {
  startTask(loadInstrument());
}

void saveInstrumentCommand(uint16_t) {
  startTask(saveInstrument());
}
