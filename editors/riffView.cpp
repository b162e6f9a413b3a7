// The riff view keys of the editors.
#include "editors/riffView.h"

#include <memory>
#include <new>

#include "app/playback.h"
#include "app/shellCommands.h"
#include "audio/audioOutput.h"
#include "editors/patternView.h"
#include "replayer/replayer.h"
#include "tune/riffViews.h"
#include "tune/tune.h"

void toggleRiffDisplay(uint16_t) {
  RiffViewFocus focus;
  {
    AudioStateLock lock;
    if (replayer.playing()) return;
    focus = toggleRiffDisplay();
  }
  followRiffViewFocus(focus);
}

void toggleInstrumentRiffView() {
  if (songPlaying()) return;
  if (selection.currentPattern != instrumentRiffSlot) {
    // The riff is allocated here, outside the lock, so that the memory error can wait for its key.
    Instrument& instrument = tune.instrument(selection.currentInstrument);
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
  RiffViewFocus focus;
  {
    AudioStateLock lock;
    if (replayer.playing()) return;
    focus = toggleInstrumentRiffEdit();
  }
  followRiffViewFocus(focus);
}
