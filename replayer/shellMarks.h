// What the audio thread's work means for the screen. The core never draws: the replayer, the
// player clock and the recording set marks, and the front end takes them on the main thread
// (under the audio state lock) and draws. The interface timers count down here for the same
// reason: the front end sets them when it shows a message or a panel, the player clock counts.
#pragma once

#include <cstdint>

constexpr int meterChannelCount = 9;

struct ShellMarks {
  bool redrawPatternView = false;   // a line step while the full-screen view is closed
  bool redrawPlayPosition = false;  // a line step: status fields and order list
  bool metersChanged = false;       // meterLevel/meterFlash hold what the meter panel shows
  uint8_t meterLevel[meterChannelCount] = {};
  uint8_t meterFlash[meterChannelCount] = {};
  bool restoreLogo = false;         // put the logo panel back into the side panel
  bool clearStatusMessage = false;  // the status message timer ran out
  bool wavWritten = false;          // a recording was finished and put in place
  bool wavWriteFailed = false;      // a finished WAV recording could not be written whole
};
extern ShellMarks shellMarks;
// A copy of the marks, which are then cleared.
ShellMarks takeShellMarks();

// Countdowns in player clock steps (normally 50 a second), and the one fact about the screen that
// the audio thread's work depends on.
struct InterfaceTimers {
  uint16_t sidePanelHold = 0;       // steps until the side panel may change again
  uint16_t statusMessageTimer = 0;  // steps until the status message goes
  // A large view covers the side panel: the meters stand still and no panel is put back.
  bool sidePanelCovered = false;
};
extern InterfaceTimers interfaceTimers;
