// The shell's own commands: the exit question, the CRT and bass-boost switches, the master
// volume and timer mode keys, and the prompt that asks or reports.
#pragma once

#include <cstdint>
#include <string_view>

// Shows the text in the prompt box and reads keys: with askYesNo, y or Y answer true and n, N
// or Esc false, other keys are ignored; without, the first key acknowledges (true).
bool showPrompt(bool askYesNo, std::string_view text);

inline constexpr std::string_view exitQuestion = "Do you REALLY want to exit ZAV [y/n]?";
void exitProgram(uint16_t param);

void toggleCrtEffect();
void toggleTimerMode(uint16_t param);
void masterVolumeDown(uint16_t param);
void masterVolumeUp(uint16_t param);
