// The riff view keys and the clear-tune keys: each keeps the audio state lock to the change itself
// and never holds it while a question or an error waits for a key.
#pragma once

#include <cstdint>

#include "tune/riffViews.h"
#include "tune/tune.h"

// CTRL-R in the pattern editor: flips between a pattern and its track riff partner, or ends
// instrument riff editing; nothing while a song plays.
void toggleRiffDisplay(uint16_t param);
// Enters or leaves editing the current instrument's riff (block 255), as the instrument editor's
// CTRL-R does; nothing while a song plays. Entering gives the instrument a riff first (with the
// memory error when that fails) and the pattern editor the focus; leaving gives the instrument
// editor the focus back and drops a riff that holds nothing.
void toggleInstrumentRiffView();
// CTRL-A (param 0: everything) and CTRL-T (param 1: keep the instruments): stops playback, asks,
// and on yes starts a new tune with the pattern editor focused.
void clearTuneCommand(uint16_t keepInstruments);
