// One native frame of one channel: vibrato, the two- and four-operator connection schemes and
// the panning. Included by chip/fmChip.h so that the frame loop inlines it.
#pragma once

#include "chip/fmChip.h"

[[gnu::always_inline]] inline void FmChannel::computeChannel(int16_t& left, int16_t& right) {
  if (!enabled) {
    left = right = 0;
    return;
  }

  const int16_t vibrato = vibratoOffset;
  FmOperator& op0 = *operators[0];
  FmOperator& op1 = *operators[1];
  int s;
  if (pair == nullptr) {
    // Frequency modulation feeds o0 into operator 1; additive mode sums both. Chosen without a
    // branch, since neighbouring channels often differ.
    const int16_t o0 = op0.computeOutput(phaseStep, vibrato, 0, feedbackShift);
    const bool additive = connection != 0;
    const int16_t o1 = op1.computeOutput(phaseStep, vibrato, additive ? 0 : o0, 0);
    s = o1 + (additive ? o0 : 0);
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
