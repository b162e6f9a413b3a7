// The chip's output: the native frame with its clock and low-frequency oscillators, and the linear
// resampling to the output rate.
#include "chip/fmChip.h"

void FmChip::generateFrame() {
  previousLeft = currentLeft;
  previousRight = currentRight;
  int32_t left = 0;
  int32_t right = 0;
  const FrameTiming frame{clock, tremoloLevel};
  // The six channels that can lead a four-operator channel either play their pair as one, or
  // play alongside it; channel n+3 is disabled exactly while channel n is paired (0x104). The
  // order of the channels does not matter: they share no state, and the sums stay far inside 32
  // bits.
  static constexpr uint8_t leaders[6] = {0, 1, 2, 9, 10, 11};
#pragma GCC unroll 6
  for (const uint8_t n : leaders) {
    FmChannel& leader = channels[n];
    if (leader.pair != nullptr) {
      leader.mixFourOperators(frame, left, right);
    } else {
      leader.mixTwoOperators(frame, left, right);
      channels[n + 3].mixTwoOperators(frame, left, right);
    }
  }
  static constexpr uint8_t others[6] = {6, 7, 8, 15, 16, 17};
#pragma GCC unroll 6
  for (const uint8_t n : others) channels[n].mixTwoOperators(frame, left, right);
  currentLeft = static_cast<int16_t>(left < -32768 ? -32768 : left > 32767 ? 32767 : left);
  currentRight = static_cast<int16_t>(right < -32768 ? -32768 : right > 32767 ? 32767 : right);

  // The new clock and oscillator values take effect from the next frame on.
  ++clock;
  // Tremolo: a triangle over 13440 frames (about 3.7 Hz), 0-26 steps deep or 0-6 shallow.
  tremoloPosition = static_cast<uint16_t>(tremoloPosition + 1 == 13440 ? 0 : tremoloPosition + 1);
  const int t = tremoloPosition < 6720 ? tremoloPosition : 13440 - tremoloPosition;
  tremoloLevel = static_cast<uint16_t>(t >> 8);
  if (!tremoloDeep) tremoloLevel >>= 2;
  // Vibrato: eight positions of 1024 frames each (about 6.07 Hz).
  if (++vibratoTick == 1024) {
    vibratoTick = 0;
    vibratoPosition = (vibratoPosition + 1) & 7;
    updateVibratoOffsets();
  }
}

void FmChip::sample(int16_t& left, int16_t& right) {
  while (rateAccumulator >= outputRate) {
    generateFrame();
    rateAccumulator -= outputRate;
  }
  // Linear interpolation between the two newest native frames; the output lags by up to one
  // native frame.
  const int32_t newer = rateAccumulator;
  const int32_t older = outputRate - rateAccumulator;
  left = static_cast<int16_t>((currentLeft * newer + previousLeft * older) / outputRate);
  right = static_cast<int16_t>((currentRight * newer + previousRight * older) / outputRate);
  rateAccumulator += nativeRate;
}
