// The shell's own commands: the exit question, the CRT and bass-boost switches, the master
// volume, timer mode and percussion mode keys.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::string_view exitQuestion = "Do you REALLY want to exit ZAV [y/n]?";
void exitProgram(uint16_t param);

void toggleCrtEffect();
void toggleTimerMode(uint16_t param);
// CTRL-K: the chip's percussion mode on or off, one step of undo.
void togglePercussion(uint16_t param);
void masterVolumeDown(uint16_t param);
void masterVolumeUp(uint16_t param);
