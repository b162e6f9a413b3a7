// The frame kernels of the block renderer: one native frame of every lane, in portable code and
// with AVX2 (eight lanes per instruction, the two table reads as gathers). Both compute exactly
// what FmOperator::computeCached and FmChannel::mixTwoOperators / mixFourOperators compute for an
// operator whose envelope does not step.
#include <immintrin.h>

#include <algorithm>

#include "chip/lanes.h"
#include "chip/tables.h"

namespace chiplanes {
namespace {
// Phase, waveform and attenuation of one operator; offset is its modulation or feedback in phase
// index steps. The signed linear table folds in the sign, the clamp and the log-to-linear step.
inline int operatorSample(Stage& stage, int n, int offset) {
  const uint32_t phase = stage.phase[n] + stage.increment[n];
  stage.phase[n] = phase;
  const int x = ((static_cast<int>(phase >> 10) + offset) & 0x3FF) + stage.waveformRow[n];
  return signedLinearTable[waveformIndexTable[x] + stage.attenuation[n]] & stage.sounding[n];
}

inline void keepOutput(Stage& stage, int n, int v) {
  stage.previousOutput[n] = stage.output[n];
  stage.output[n] = v;
}

inline int16_t clampSample(int32_t sum) {
  return static_cast<int16_t>(std::clamp(sum, -32768, 32767));
}

template <bool Keep>
void portableFrame(Lanes& lanes, int16_t* frame) {
  int32_t left = 0;
  int32_t right = 0;
  Stage& s0 = lanes.stages[0];
  Stage& s1 = lanes.stages[1];
  Stage& s2 = lanes.stages[2];
  Stage& s3 = lanes.stages[3];
  const int count = lanes.groups * groupWidth;
  for (int n = 0; n < count; ++n) {
    const int feedback =
        ((s0.output[n] + s0.previousOutput[n]) >> lanes.feedbackShift[n]) & lanes.feedbackMask[n];
    const int o0 = operatorSample(s0, n, feedback);
    keepOutput(s0, n, o0);
    const int o1 = operatorSample(s1, n, o0 & s1.modulationMask[n]);
    if (Keep) keepOutput(s1, n, o1);
    int sum = (o0 & s0.sumMask[n]) + (o1 & s1.sumMask[n]);
    if (lanes.upper && n < groupWidth) {
      const int o2 = operatorSample(s2, n, o1 & s2.modulationMask[n]);
      const int o3 = operatorSample(s3, n, o2 & s3.modulationMask[n]);
      if (Keep) {
        keepOutput(s2, n, o2);
        keepOutput(s3, n, o3);
      }
      sum += (o2 & s2.sumMask[n]) + (o3 & s3.sumMask[n]);
    }
    left += sum & lanes.leftMask[n];
    right += sum & lanes.rightMask[n];
  }
  frame[0] = clampSample(left);
  frame[1] = clampSample(right);
}

// The AVX2 form of operatorSample on eight lanes from lane `at` on.
#define ZAV_AVX2 gnu::target("avx2"), gnu::always_inline
[[ZAV_AVX2]] inline __m256i load(const void* at) {
  return _mm256_load_si256(static_cast<const __m256i*>(at));
}
[[ZAV_AVX2]] inline void store(void* at, __m256i v) {
  _mm256_store_si256(static_cast<__m256i*>(at), v);
}

[[ZAV_AVX2]] inline __m256i operatorSamples(Stage& stage, int at, __m256i offset) {
  const __m256i phase = _mm256_add_epi32(load(stage.phase + at), load(stage.increment + at));
  store(stage.phase + at, phase);
  __m256i x = _mm256_add_epi32(_mm256_srli_epi32(phase, 10), offset);
  x = _mm256_add_epi32(_mm256_and_si256(x, _mm256_set1_epi32(0x3FF)), load(stage.waveformRow + at));
  // Each gather reads 32 bits at a 16-bit entry; the tables' spare last entry keeps that inside.
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  __m256i index = _mm256_and_si256(
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(waveformIndexTable.data()), x, 2), low16);
  index = _mm256_add_epi32(index, load(stage.attenuation + at));
  __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(signedLinearTable.data()), index, 2);
  v = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
  return _mm256_and_si256(v, load(stage.sounding + at));
}

[[ZAV_AVX2]] inline void keepOutputs(Stage& stage, int at, __m256i v) {
  store(stage.previousOutput + at, load(stage.output + at));
  store(stage.output + at, v);
}

template <int Groups, bool Upper, bool Keep>
[[gnu::target("avx2")]] void avx2Frame(Lanes& lanes, int16_t* frame) {
  Stage& s0 = lanes.stages[0];
  Stage& s1 = lanes.stages[1];
  __m256i left = _mm256_setzero_si256();
  __m256i right = _mm256_setzero_si256();
  for (int g = 0; g < Groups; ++g) {
    const int at = g * groupWidth;
    const __m256i outputs = _mm256_add_epi32(load(s0.output + at), load(s0.previousOutput + at));
    const __m256i feedback = _mm256_and_si256(
        _mm256_srav_epi32(outputs, load(lanes.feedbackShift + at)), load(lanes.feedbackMask + at));
    const __m256i o0 = operatorSamples(s0, at, feedback);
    keepOutputs(s0, at, o0);
    const __m256i o1 = operatorSamples(s1, at, _mm256_and_si256(o0, load(s1.modulationMask + at)));
    if (Keep) keepOutputs(s1, at, o1);
    __m256i sum = _mm256_add_epi32(_mm256_and_si256(o0, load(s0.sumMask + at)),
                                   _mm256_and_si256(o1, load(s1.sumMask + at)));
    if (Upper && g == 0) {
      Stage& s2 = lanes.stages[2];
      Stage& s3 = lanes.stages[3];
      const __m256i o2 = operatorSamples(s2, 0, _mm256_and_si256(o1, load(s2.modulationMask)));
      const __m256i o3 = operatorSamples(s3, 0, _mm256_and_si256(o2, load(s3.modulationMask)));
      if (Keep) {
        keepOutputs(s2, 0, o2);
        keepOutputs(s3, 0, o3);
      }
      sum = _mm256_add_epi32(sum, _mm256_add_epi32(_mm256_and_si256(o2, load(s2.sumMask)),
                                                   _mm256_and_si256(o3, load(s3.sumMask))));
    }
    left = _mm256_add_epi32(left, _mm256_and_si256(sum, load(lanes.leftMask + at)));
    right = _mm256_add_epi32(right, _mm256_and_si256(sum, load(lanes.rightMask + at)));
  }
  // Both sides summed across the lanes, then clamped to 16 bits by the saturating pack.
  __m256i both = _mm256_hadd_epi32(left, right);
  both = _mm256_hadd_epi32(both, both);
  const __m128i sums =
      _mm_add_epi32(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
  const int packed = _mm_cvtsi128_si32(_mm_packs_epi32(sums, sums));
  __builtin_memcpy(frame, &packed, sizeof packed);
}

template <int Groups, bool Upper>
[[gnu::target("avx2")]] void avx2Frames(Lanes& lanes, int16_t* frames, int count) {
  // Stages 1-3 need their outputs only from the last two frames.
  int i = 0;
  for (; i < count - 2; ++i) avx2Frame<Groups, Upper, false>(lanes, frames + 2 * i);
  for (; i < count; ++i) avx2Frame<Groups, Upper, true>(lanes, frames + 2 * i);
}
#undef ZAV_AVX2
}  // namespace

void runLanesPortable(Lanes& lanes, int16_t* frames, int count) {
  int i = 0;
  for (; i < count - 2; ++i) portableFrame<false>(lanes, frames + 2 * i);
  for (; i < count; ++i) portableFrame<true>(lanes, frames + 2 * i);
}

[[gnu::target("avx2")]] void runLanesAvx2(Lanes& lanes, int16_t* frames, int count) {
  using Run = void (*)(Lanes&, int16_t*, int);
  static constexpr Run runs[2][4] = {
      {nullptr, avx2Frames<1, false>, avx2Frames<2, false>, avx2Frames<3, false>},
      {nullptr, avx2Frames<1, true>, avx2Frames<2, true>, avx2Frames<3, true>},
  };
  if (lanes.groups == 0) {
    std::fill(frames, frames + 2 * count, int16_t{0});
    return;
  }
  runs[lanes.upper ? 1 : 0][lanes.groups](lanes, frames, count);
}

bool processorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

FrameKernel frameKernel = processorHasAvx2() ? runLanesAvx2 : runLanesPortable;
}  // namespace chiplanes
