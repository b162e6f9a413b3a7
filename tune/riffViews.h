// The riff views of the pattern editor: a pattern, the last track riff viewed, and the riff of the
// current instrument (block 255). The key handlers ignore these while a song plays.
#pragma once

// Flips between the current grid and its partner (a pattern and a track riff); in instrument riff
// editing it ends that instead.
void toggleRiffDisplay();
// Back from a track riff to its partner, and out of instrument riff editing (playback start, focus
// leaving the pattern editor).
void leaveRiffView();
// Enters or leaves editing the current instrument's riff. Leaving drops a riff that holds nothing.
void toggleInstrumentRiffEdit();
