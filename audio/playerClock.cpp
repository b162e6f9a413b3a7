// The player clock. 23863 is accumulated per call into a counter that wraps at 0x10000, so in slow
// timer mode the replayer ticks 50 * 23863 / 65536 = 18.2 times a second at the default rate.
#include "audio/playerClock.h"

#include <algorithm>

#include "replayer/replayer.h"
#include "tune/tune.h"

int tickRate = 50;
int samplesToTick = 0;
uint16_t clockDivisor = defaultClockDivisor;
uint32_t tickAccumulator = 0;
uint32_t timerAccumulator = 0;
bool clockEnabled = false;

void resetPlayerClock() {
  clockDivisor = defaultClockDivisor;
  tickAccumulator = 0;
  timerAccumulator = 0;
  samplesToTick = 0;
}

void setTickRate(int hertz) {
  // A rate of 0 would divide by zero in the frame loop; the BPM clamp keeps it at 18 or more.
  tickRate = std::max(hertz, 1);
}

namespace {
void stepInterfaceTimers() {
  if ((playFlags & playFlagFileCommand) == 0 && sidePanelHold > 0) {
    if (--sidePanelHold == 0 && !trackDisplayMaximised) shellMarks.restoreLogo = true;
  }
  if (statusMessageTimer > 0) {
    if (--statusMessageTimer == 0) shellMarks.clearStatusMessage = true;
  }
}
}  // namespace

void playerClock() {
  tickAccumulator += clockDivisor;
  timerAccumulator += clockDivisor;
  if (timerAccumulator >= defaultClockDivisor) {
    const uint32_t steps = timerAccumulator / defaultClockDivisor;
    for (uint32_t i = 0; i < steps; ++i) {
      timerAccumulator -= defaultClockDivisor;
      if (clockEnabled) stepInterfaceTimers();
    }
  }
  while (tickAccumulator >= 0x10000) {
    tickAccumulator -= 0x10000;
    if (clockEnabled) {
      if (tune.slowTimer) Replayer::tick();
      Replayer::updateChannelMeters();
    }
  }
  if (!tune.slowTimer && clockEnabled) Replayer::tick();
}

void toggleTimerMode() {
  tune.slowTimer = !tune.slowTimer;
  if (tuneHooks.showStatusMessage) {
    tuneHooks.showStatusMessage(tune.slowTimer ? "Slow timer mode" : "Normal timer mode");
  }
}
