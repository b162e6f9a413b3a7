// The chip's output: channel connection schemes, the native frame with its clock and low-frequency
// oscillators, and the linear resampling to the output rate.
#include "chip/fmChip.h"

void FmChannel::computeChannel(int16_t& left, int16_t& right) {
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

void FmChip::generateFrame() {
  previousLeft = currentLeft;
  previousRight = currentRight;
  int32_t left = 0;
  int32_t right = 0;
  for (FmChannel& channel : channels) {
    int16_t channelLeft;
    int16_t channelRight;
    channel.computeChannel(channelLeft, channelRight);
    left += channelLeft;
    right += channelRight;
  }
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
