// The platform layer's start and close, and the ways out of the tracker besides the exit
// question: a termination signal, a lost display, a fault of the display. Each keeps unsaved work
// in the recovery file (app/recovery.h) before the program ends.
#pragma once

// SDL's timer and video with a display that shows a window, then its audio when there is any
// (without sound the tracker runs silently). False, with the reason on stderr, when there is no
// display: the tracker then ends with status 1 rather than run with nothing to see.
bool startPlatform();
// The audio device paused, the window and the platform layer gone.
void closePlatform();
// From the input waits, every few milliseconds: leaves at once when a termination signal
// arrived, and keeps the recovery file current.
void whileWaitingForInput();
// A fault the tracker cannot go on after: unsaved work to the recovery file, the reason on
// stderr, exit status 1. The display is not touched again: it may be what failed.
[[noreturn]] void leaveAfterFatalError(const char* reason);
// Once the window is open on an X server: a lost connection leaves through leaveAfterFatalError
// rather than through the X library's own exit, which would lose the tune.
void watchDisplayConnection();
