// The riff view keys: each keeps the audio state lock to the change itself and never holds it
// while an error waits for a key.
#pragma once

#include <cstdint>

// CTRL-R in the pattern editor: flips between a pattern and its track riff partner, or ends
// instrument riff editing; nothing while a song plays.
void toggleRiffDisplay(uint16_t param);
// Enters or leaves editing the current instrument's riff (block 255), as the instrument editor's
// CTRL-R does; nothing while a song plays. Entering gives the instrument a riff first (with the
// memory error when that fails) and the pattern editor the focus; leaving gives the instrument
// editor the focus back and drops a riff that holds nothing.
void toggleInstrumentRiffView();
