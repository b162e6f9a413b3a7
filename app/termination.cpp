// The termination signals' handlers and the way out through them.
#include "app/termination.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace {
volatile std::sig_atomic_t pendingSignal = 0;

void noteSignal(int signal) {
  // The first signal counts; a second one while the program is leaving changes nothing.
  if (pendingSignal == 0) pendingSignal = signal;
}

constexpr int terminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
}  // namespace

void installTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted waits start again: the loops see the flag within their next round.
  action.sa_flags = SA_RESTART;
  for (int signal : terminationSignals) sigaction(signal, &action, nullptr);
}

int pendingTerminationSignal() { return pendingSignal; }

void endBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
  std::raise(signal);
  _exit(128 + signal);
}
