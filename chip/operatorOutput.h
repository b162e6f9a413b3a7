// One native frame of one operator: phase, envelope, waveform and the log-to-linear conversion.
// Included by chip/fmChip.h so that the channel loop inlines it; it runs up to 36 times per native
// frame, so it allocates nothing and uses no floating point and no division.
#pragma once

#include "chip/fmChip.h"
#include "chip/tables.h"

namespace chipdetail {
// The step of one envelope phase in this frame, or -1 while its gate is closed.
inline int envelopeStep(const EnvelopeTiming& timing, uint16_t clock) {
  if ((clock & timing.mask) != 0) return -1;
  return timing.add >> timing.pattern[(clock >> timing.shift) & 7];
}
}  // namespace chipdetail

inline int16_t FmOperator::computeOutput(uint32_t phaseStep, int16_t vibratoOffset,
                                         int16_t modulation, uint16_t feedbackShift) {
  // Phase: 2^20 per period; the multiplier table holds twice the multiple.
  const uint32_t step = phaseStep + static_cast<uint32_t>(vibratoEnable ? vibratoOffset : 0);
  phase += (step * multiplier) >> 1;

  // Attenuation in log steps (8 per envelope step), from the level before this frame's step.
  const uint16_t tremolo = tremoloEnable ? chip->tremoloLevel : 0;
  const int attenuation = (keyScaleLevel + totalLevel + envelopeLevel + tremolo) << 3;

  const uint16_t clock = chip->clock;
  switch (envelopeState) {
    case envelopeAttack:
      if (attackRate != 0) {
        const int add = chipdetail::envelopeStep(attackTiming, clock);
        if (add >= 0) {
          // The attack approaches 0 exponentially; the sum is stored back into 16 bits as is.
          envelopeLevel = static_cast<int16_t>(envelopeLevel + ((add * (-envelopeLevel - 1)) >> 3));
          if (envelopeLevel <= 0) {
            envelopeLevel = 0;
            envelopeState = envelopeDecay;
          }
        }
      }
      break;
    case envelopeDecay:
      if (decayRate != 0) {
        const int add = chipdetail::envelopeStep(decayTiming, clock);
        if (add >= 0) {
          envelopeLevel = static_cast<int16_t>(envelopeLevel + add);
          if (envelopeLevel >= static_cast<int>(sustainLevel)) {
            envelopeLevel = static_cast<int16_t>(sustainLevel);
            envelopeState = envelopeSustain;
          }
        }
      }
      break;
    case envelopeSustain:
    case envelopeRelease:
      // Without sustain mode a held note keeps fading at the release rate; the state still reads
      // sustain until the key goes up.
      if (envelopeState == envelopeSustain && sustainMode) break;
      if (releaseRate != 0) {
        const int add = chipdetail::envelopeStep(releaseTiming, clock);
        if (add >= 0) {
          envelopeLevel = static_cast<int16_t>(envelopeLevel + add);
          if (envelopeLevel >= 511) {
            // Both stored outputs clear, so feedback starts from 0 on the next note.
            envelopeLevel = 511;
            envelopeState = envelopeOff;
            output = previousOutput = 0;
            return 0;
          }
        }
      }
      break;
    default:
      output = previousOutput = 0;
      return 0;
  }

  // Phase index in ten bits; modulation is added unscaled (1024 shifts a full period).
  int x = static_cast<int>(phase >> 10) + modulation;
  if (feedbackShift != 0) x += (output + previousOutput) >> feedbackShift;
  const int i = x & 0xFF;
  const bool b7 = (x & 0x80) != 0;
  const bool b8 = (x & 0x100) != 0;
  const bool b9 = (x & 0x200) != 0;

  // The silent halves of waveforms 1, 3, 4 and 5 read logSineTable[0]: a small value, not zero.
  int m;
  bool negative = false;
  switch (waveform) {
    case 0:  // sine
      m = logSineTable[b8 ? i ^ 0xFF : i];
      negative = b9;
      break;
    case 1:  // half sine
      m = b9 ? logSineTable[0] : logSineTable[b8 ? i ^ 0xFF : i];
      break;
    case 2:  // absolute sine
      m = logSineTable[b8 ? i ^ 0xFF : i];
      break;
    case 3:  // quarter sine
      m = logSineTable[b8 ? 0 : i];
      break;
    case 4:  // alternating sine
      if (b9) {
        m = logSineTable[0];
      } else {
        m = logSineTable[((b7 ? i ^ 0xFF : i) * 2) & 0xFF];
        negative = b8;
      }
      break;
    case 5:  // alternating absolute sine
      m = b9 ? logSineTable[0] : logSineTable[((i * 2) & 0xFF) ^ (b7 ? 0xFF : 0)];
      break;
    case 6:  // square
      m = 0;
      negative = b9;
      break;
    default: {  // logarithmic sawtooth
      int j = x & 0x1FF;
      if (b9) {
        j ^= 0x1FF;
        negative = true;
      }
      m = j << 3;
      break;
    }
  }

  m += attenuation;
  if (m > 8191) m = 8191;
  int v = ((expTable[m & 0xFF] + 1024) >> (m >> 8)) * 2;
  if (negative) v = ~v;
  previousOutput = output;
  output = static_cast<int16_t>(v);
  return output;
}
