// Leaving at once: SIGTERM, SIGINT and SIGHUP end the program within moments and without the
// exit question, which nobody may be there to see (a logout, a shutdown, a terminal closed). The
// handlers only note the signal; the input loops, which look every few milliseconds, leave.
#pragma once

// Installs the handlers; the platform layer must not install its own (it would turn the signals
// into a close request, which asks the exit question).
void installTerminationHandlers();
// The signal that asked the program to end, or 0 while none arrived.
int pendingTerminationSignal();
// Ends the process as that signal's default action would, after the caller has kept what it
// must: the handlers are put back and the signal raised again.
[[noreturn]] void endBySignal(int signal);
