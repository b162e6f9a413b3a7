// One native frame of one channel: vibrato, the two- and four-operator connection schemes and
// the panning. Included by chip/fmChip.h so that the frame loop inlines it.
#pragma once

#include "chip/fmChip.h"

[[gnu::always_inline]] inline void FmChannel::computeChannel(int16_t& left, int16_t& right) {
  if (!enabled) {
    left = right = 0;
    return;
  }

  // Vibrato: the top three frequency bits, over the eight positions 0, v/2, v, v/2, 0, -v/2, -v,
  // -v/2, halved again when shallow, scaled by the block.
  int v = (frequencyNumber >> 7) & 7;
  if (!chip->vibratoDeep) v >>= 1;
  const int p = chip->vibratoPosition;
  if ((p & 3) == 0) {
    v = 0;
  } else {
    if (p & 1) v >>= 1;
    if (p & 4) v = -v;
  }
  const int16_t vibrato = static_cast<int16_t>(v * (1 << block));

  FmOperator& op0 = *operators[0];
  FmOperator& op1 = *operators[1];
  int s;
  if (pair == nullptr) {
    const int16_t o0 = op0.computeOutput(phaseStep, vibrato, 0, feedbackShift);
    if (connection == 0) {
      s = op1.computeOutput(phaseStep, vibrato, o0, 0);
    } else {
      s = o0 + op1.computeOutput(phaseStep, vibrato, 0, 0);
    }
  } else {
    FmOperator& op2 = *operators[2];
    FmOperator& op3 = *operators[3];
    const int16_t o0 = op0.computeOutput(phaseStep, vibrato, 0, feedbackShift);
    switch ((connection & 1) | ((pair->connection & 1) << 1)) {
      case 0: {  // 0 -> 1 -> 2 -> 3
        const int16_t o1 = op1.computeOutput(phaseStep, vibrato, o0, 0);
        const int16_t o2 = op2.computeOutput(phaseStep, vibrato, o1, 0);
        s = op3.computeOutput(phaseStep, vibrato, o2, 0);
        break;
      }
      case 1: {  // 0 + (1 -> 2 -> 3)
        const int16_t o1 = op1.computeOutput(phaseStep, vibrato, 0, 0);
        const int16_t o2 = op2.computeOutput(phaseStep, vibrato, o1, 0);
        s = o0 + op3.computeOutput(phaseStep, vibrato, o2, 0);
        break;
      }
      case 2: {  // (0 -> 1) + (2 -> 3)
        const int16_t o1 = op1.computeOutput(phaseStep, vibrato, o0, 0);
        const int16_t o2 = op2.computeOutput(phaseStep, vibrato, 0, 0);
        s = o1 + op3.computeOutput(phaseStep, vibrato, o2, 0);
        break;
      }
      default: {  // 0 + (1 -> 2) + 3
        const int16_t o1 = op1.computeOutput(phaseStep, vibrato, 0, 0);
        const int16_t o2 = op2.computeOutput(phaseStep, vibrato, o1, 0);
        s = o0 + o2 + op3.computeOutput(phaseStep, vibrato, 0, 0);
        break;
      }
    }
  }
  const int16_t sum = static_cast<int16_t>(s);
  left = leftEnable ? sum : 0;
  right = rightEnable ? sum : 0;
}
