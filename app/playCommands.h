// The keys that start and stop playback, in every editor window.
#pragma once

#include <cstdint>

void playSong(uint16_t param);      // F5, Enter: the song from the order position
void playPattern(uint16_t param);   // F6, Ctrl-Enter: the current pattern, looped
void playFromLine(uint16_t param);  // F7: the song from the cursor line
void stopPlaying(uint16_t param);   // F8
void silenceAll(uint16_t param);    // Space in the instrument and order editors
