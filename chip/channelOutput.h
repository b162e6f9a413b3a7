// One native frame of one channel: the two- and four-operator connection schemes and the panning.
// Included by chip/fmChip.h so that the frame loop inlines it.
#pragma once

#include "chip/fmChip.h"

// An operator that is off outputs 0 whatever it is fed, so a channel whose operators are all off
// only moves their phases and adds nothing. envelopeOff is -1: the bitwise and of the states is -1
// only when every one of them is off.

[[gnu::always_inline]] inline void FmChannel::mixTwoOperators(FrameTiming frame, int32_t& left,
                                                              int32_t& right) {
  FmOperator& op0 = *operators[0];
  FmOperator& op1 = *operators[1];
  if ((op0.envelopeState & op1.envelopeState) == envelopeOff) {
    op0.advanceSilent();
    op1.advanceSilent();
    return;
  }
  // Frequency modulation feeds o0 into operator 1; additive mode sums both. Chosen without a
  // branch, since neighbouring channels often differ.
  const int16_t o0 = op0.computeCached(frame, op0.feedbackOffset(feedbackFactor));
  const bool additive = connection != 0;
  const int16_t o1 = op1.computeCached(frame, additive ? 0 : o0);
  const int16_t sum = static_cast<int16_t>(o1 + (additive ? o0 : 0));
  left += leftEnable ? sum : 0;
  right += rightEnable ? sum : 0;
}

[[gnu::always_inline]] inline void FmChannel::mixFourOperators(FrameTiming frame, int32_t& left,
                                                               int32_t& right) {
  FmOperator& op0 = *operators[0];
  FmOperator& op1 = *operators[1];
  FmOperator& op2 = *operators[2];
  FmOperator& op3 = *operators[3];
  if ((op0.envelopeState & op1.envelopeState & op2.envelopeState & op3.envelopeState) ==
      envelopeOff) {
    op0.advanceSilent();
    op1.advanceSilent();
    op2.advanceSilent();
    op3.advanceSilent();
    return;
  }
  const int16_t o0 = op0.computeCached(frame, op0.feedbackOffset(feedbackFactor));
  int s;
  switch ((connection & 1) | ((pair->connection & 1) << 1)) {
    case 0: {  // 0 -> 1 -> 2 -> 3
      const int16_t o1 = op1.computeCached(frame, o0);
      const int16_t o2 = op2.computeCached(frame, o1);
      s = op3.computeCached(frame, o2);
      break;
    }
    case 1: {  // 0 + (1 -> 2 -> 3)
      const int16_t o1 = op1.computeCached(frame, 0);
      const int16_t o2 = op2.computeCached(frame, o1);
      s = o0 + op3.computeCached(frame, o2);
      break;
    }
    case 2: {  // (0 -> 1) + (2 -> 3)
      const int16_t o1 = op1.computeCached(frame, o0);
      const int16_t o2 = op2.computeCached(frame, 0);
      s = o1 + op3.computeCached(frame, o2);
      break;
    }
    default: {  // 0 + (1 -> 2) + 3
      const int16_t o1 = op1.computeCached(frame, 0);
      const int16_t o2 = op2.computeCached(frame, o1);
      s = o0 + o2 + op3.computeCached(frame, 0);
      break;
    }
  }
  const int16_t sum = static_cast<int16_t>(s);
  left += leftEnable ? sum : 0;
  right += rightEnable ? sum : 0;
}

[[gnu::always_inline]] inline void FmChannel::computeChannel(int16_t& left, int16_t& right) {
  left = right = 0;
  // The second half of a four-operator channel is played by its leading channel.
  if (!enabled) return;
  // One channel's share: a single 16-bit sum or 0.
  int32_t channelLeft = 0;
  int32_t channelRight = 0;
  const FrameTiming frame{chip->clock, chip->tremoloLevel};
  if (pair == nullptr) {
    mixTwoOperators(frame, channelLeft, channelRight);
  } else {
    mixFourOperators(frame, channelLeft, channelRight);
  }
  left = static_cast<int16_t>(channelLeft);
  right = static_cast<int16_t>(channelRight);
}
