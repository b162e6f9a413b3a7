// The riff view keys and the clear-tune keys of the editors.
#include "editors/riffView.h"

#include <memory>
#include <new>

#include "app/hooks.h"
#include "app/shellCommands.h"
#include "audio/audioOutput.h"
#include "editors/patternView.h"
#include "replayer/replayer.h"

void toggleRiffDisplay(uint16_t) {
  AudioStateLock lock;
  if (speedCounter != 0) return;
  toggleRiffDisplay();
}

void toggleInstrumentRiffView() {
  if (songPlaying()) return;
  if (currentPattern != instrumentRiffSlot) {
    // The riff is allocated here, outside the lock, so that the memory error can wait for its key.
    Instrument& instrument = tune.instrument(currentInstrument);
    bool hasRiff;
    {
      AudioStateLock lock;
      hasRiff = instrument.riff != nullptr;
    }
    if (!hasRiff) {
      std::unique_ptr<Riff> riff(new (std::nothrow) Riff());
      if (!riff) {
        showPrompt(false, riffMemoryMessage);
        return;
      }
      AudioStateLock lock;
      if (!instrument.riff) instrument.riff = std::move(riff);
    }
  }
  AudioStateLock lock;
  if (speedCounter != 0) return;
  toggleInstrumentRiffEdit();
}

void clearTuneCommand(uint16_t keepInstruments) {
  stopAllSound();
  const bool keep = keepInstruments != 0;
  if (!showPrompt(true, keep ? clearKeepInstrumentsQuestion : clearAllQuestion)) return;
  AudioStateLock lock;
  switchEditor(patternEditor);
  newTune(keep);
}
