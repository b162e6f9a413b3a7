// One native frame of one channel: vibrato, the two- and four-operator connection schemes and
// the panning. Included by chip/fmChip.h so that the frame loop inlines it.
#pragma once

#include "chip/fmChip.h"

// The channel's 16-bit sum before panning; the channel must be enabled. An operator that is off
// outputs 0 whatever it is fed, so a channel whose operators are all off only moves their phases.
[[gnu::always_inline]] inline int FmChannel::computeSum(FrameTiming frame) {
  FmOperator& op0 = *operators[0];
  FmOperator& op1 = *operators[1];
  if (pair == nullptr) {
    // envelopeOff is -1: the bitwise and of two states is -1 only when both are off.
    if ((op0.envelopeState & op1.envelopeState) == envelopeOff) {
      op0.advanceSilent();
      op1.advanceSilent();
      return 0;
    }
    // Frequency modulation feeds o0 into operator 1; additive mode sums both. Chosen without a
    // branch, since neighbouring channels often differ.
    const int16_t o0 = op0.computeCached(frame, 0, feedbackShift);
    const bool additive = connection != 0;
    const int16_t o1 = op1.computeCached(frame, additive ? 0 : o0, 0);
    return static_cast<int16_t>(o1 + (additive ? o0 : 0));
  }
  FmOperator& op2 = *operators[2];
  FmOperator& op3 = *operators[3];
  if ((op0.envelopeState & op1.envelopeState & op2.envelopeState & op3.envelopeState) ==
      envelopeOff) {
    op0.advanceSilent();
    op1.advanceSilent();
    op2.advanceSilent();
    op3.advanceSilent();
    return 0;
  }
  const int16_t o0 = op0.computeCached(frame, 0, feedbackShift);
  int s;
  switch ((connection & 1) | ((pair->connection & 1) << 1)) {
    case 0: {  // 0 -> 1 -> 2 -> 3
      const int16_t o1 = op1.computeCached(frame, o0, 0);
      const int16_t o2 = op2.computeCached(frame, o1, 0);
      s = op3.computeCached(frame, o2, 0);
      break;
    }
    case 1: {  // 0 + (1 -> 2 -> 3)
      const int16_t o1 = op1.computeCached(frame, 0, 0);
      const int16_t o2 = op2.computeCached(frame, o1, 0);
      s = o0 + op3.computeCached(frame, o2, 0);
      break;
    }
    case 2: {  // (0 -> 1) + (2 -> 3)
      const int16_t o1 = op1.computeCached(frame, o0, 0);
      const int16_t o2 = op2.computeCached(frame, 0, 0);
      s = o1 + op3.computeCached(frame, o2, 0);
      break;
    }
    default: {  // 0 + (1 -> 2) + 3
      const int16_t o1 = op1.computeCached(frame, 0, 0);
      const int16_t o2 = op2.computeCached(frame, o1, 0);
      s = o0 + o2 + op3.computeCached(frame, 0, 0);
      break;
    }
  }
  return static_cast<int16_t>(s);
}

[[gnu::always_inline]] inline void FmChannel::computeChannel(int16_t& left, int16_t& right) {
  if (!enabled) {
    left = right = 0;
    return;
  }
  const int16_t sum =
      static_cast<int16_t>(computeSum(FrameTiming{chip->clock, chip->tremoloLevel}));
  left = leftEnable ? sum : 0;
  right = rightEnable ? sum : 0;
}
