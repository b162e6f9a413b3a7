// The audio device: 48000 Hz, S16LE, 2 channels, blocks of 1024 frames pulled from the core's
// audio callback.
#pragma once

// Opens and unpauses the device; without one the program runs silently, and nothing is clocked.
void openAudioDevice();
// Before the window goes.
void pauseAudioDevice();
