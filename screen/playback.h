// The front end's way to the replayer: each takes the audio state lock, since the replayer runs
// on the audio thread.
#pragma once

#include <cstdint>
#include <string_view>

// The chip's percussion mode as the status line names it: CTRL-K's two answers, and the second
// also where a drum is played from the keyboard while the mode is off and so stays silent.
inline constexpr std::string_view percussionOnMessage = "Percussion mode on";
inline constexpr std::string_view percussionOffMessage = "Percussion mode off";

bool songPlaying();
// Stops all sound; a recording that this finished is reported at once (".WAV output done").
void stopAllSound();
// A stop on the main thread that finished a recording says so now, rather than at the next look
// at the marks.
void reportFinishedRecording();
// Plays or releases a note key on the cursor's channel with the current instrument; a drum struck
// while the tune's percussion mode is off says "Percussion mode off".
void jamKey(uint8_t character);
// The same for a note from the MIDI keyboard, after it was struck.
void reportSilentDrum();
void toggleChannel(uint16_t channel);  // keypad 1-9, Alt-1 .. Alt-9 and the header clicks
bool fileCommandActive();              // play flag 0x04: a file command holds the redraws
