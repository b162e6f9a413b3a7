// The player clock: derives replayer ticks, channel meter updates and the interface timers from
// the stream of output frames, like a programmable interval timer with a fixed divisor.
#pragma once

#include <cstdint>

constexpr int outputRate = 48000;
constexpr uint16_t defaultClockDivisor = 23863;

extern int tickRate;        // player clock calls per second (the tune's bpm * 2 / 5)
extern int samplesToTick;   // frames left until the next player clock call
extern uint16_t clockDivisor;
extern uint32_t tickAccumulator;   // wraps every 0x10000: the slow timer's ticks
extern uint32_t timerAccumulator;  // counts whole divisors: the interface timer steps
// False until the main loop's set-up is done: the clock then neither ticks nor counts.
extern bool clockEnabled;

// Both accumulators 0, the divisor at 23863 and no frames pending (the main loop's set-up).
void resetPlayerClock();
// The setTickRate hook of the tune: whole hertz, at least 1.
void setTickRate(int hertz);
// One player clock call: the interface timers, the slow timer's ticks and meter updates, and the
// replayer tick of normal timer mode.
void playerClock();
// Step 1 and 2 of every output frame: calls the player clock when its period has run out.
inline void advanceClock() {
  if (samplesToTick == 0) {
    samplesToTick = outputRate / tickRate;
    playerClock();
  }
  --samplesToTick;
}
// Flips the tune's timer mode and shows "Slow timer mode" or "Normal timer mode".
void toggleTimerMode();
