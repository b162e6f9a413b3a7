// The pitch of a chip's output, for the tests that check what frequency a note sounds at.
#pragma once

#include <cstdint>

#include "chip/fmChip.h"

// Renders samples frames of the chip (made for 48000 Hz) and measures the pitch of its left
// output from the upward zero crossings, interpolated between frames; the first 100 frames, the
// attack, are left out.
inline double zeroCrossingPitch(FmChip& chip, int samples) {
  int16_t previous = 0, left, right;
  double first = -1, last = -1;
  int crossings = 0;
  for (int i = 0; i < samples; ++i) {
    chip.sample(left, right);
    if (i > 100 && previous < 0 && left >= 0) {
      const double at = i - 1 + static_cast<double>(-previous) / (left - previous);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
    previous = left;
  }
  return (crossings - 1) / ((last - first) / 48000.0);
}
