// The frame kernel for processors with AVX-512 (F and BW): every operator of the segment in one
// lane of 16 bits, two 512-bit vectors for up to 64 operators, and no table read from memory in
// the frame loop. The log-sine and exponent tables (256 entries each) sit in eight registers each
// and are read by word permutes; the waveforms are the log-sine table read through per-lane
// rules (mirror, doubling, silent half, sign), the attenuation sum wraps in 16 bits and clamps with
// an unsigned minimum, exactly as the per-frame path does.
//
// Within a frame the operators of a channel depend on each other (0 -> 1 -> 2 -> 3), so the stages
// are skewed: in step t the operators of stage s compute frame t - s, and each takes its
// modulation from the previous step's output of the stage before it (a permute across the lanes).
// All lanes of a step are then independent, and a frame's sum is complete D steps later (D the
// deepest stage). The first and last D steps hold back the lanes that have no frame to compute.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined vectors inside the AVX-512 intrinsics for uninitialised
// variables once they are inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstring>

#include "chip/fmChip.h"
#include "chip/segment.h"
#include "chip/tables.h"

namespace chipsegment {
namespace {
constexpr int wideLanes = 64;

// The segment packed into lanes: per-lane values as 16-bit words, per-lane flags as bit masks
// (bit n for lane n).
struct WideLanes {
  alignas(64) uint16_t incrementLow[wideLanes];
  alignas(64) uint16_t incrementHigh[wideLanes];
  alignas(64) uint16_t phaseLow[wideLanes];
  alignas(64) uint16_t phaseHigh[wideLanes];
  alignas(64) int16_t output[wideLanes];
  alignas(64) int16_t previousOutput[wideLanes];
  alignas(64) uint16_t attenuation[wideLanes];
  // 1 for waveforms 4 and 5: the index runs twice as fast.
  alignas(64) uint16_t doubling[wideLanes];
  // What bit 8 of the index flips: 0xFF, 0xFE for waveform 4.
  alignas(64) uint16_t mirror[wideLanes];
  alignas(64) uint16_t silentBit[wideLanes];  // the index bit of the silent half, or 0
  alignas(64) uint16_t signBit[wideLanes];    // the index bit of the negative half, or 0
  alignas(64) uint16_t modulator[wideLanes];  // the lane whose output modulates this one
  alignas(64) uint16_t feedbackShift[wideLanes];
  uint64_t square = 0;
  uint64_t sawtooth = 0;
  uint64_t sounding = 0;
  uint64_t modulated = 0;
  uint64_t feedback = 0;
  uint64_t left = 0;  // the lane's output is part of its channel's sum on this side
  uint64_t right = 0;
  uint64_t stage[4] = {};
  FmOperator* operators[wideLanes] = {};
  int count = 0;
};

constexpr uint16_t waveformDoubling[8] = {0, 0, 0, 0, 1, 1, 0, 0};
constexpr uint16_t waveformMirror[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
constexpr uint16_t waveformSilentBit[8] = {0, 0x200, 0, 0x100, 0x400, 0x400, 0, 0};
constexpr uint16_t waveformSignBit[8] = {0x200, 0, 0, 0, 0x200, 0, 0x200, 0x200};

// Which operators of a scheme take the one before as modulation, and which make up the sum.
constexpr bool schemeModulates[schemeCount][4] = {
    {false, true, false, false}, {false, false, false, false}, {false, true, true, true},
    {false, false, true, true},  {false, true, false, true},   {false, false, true, false},
};
constexpr bool schemeSums[schemeCount][4] = {
    {false, true, false, false}, {true, true, false, false}, {false, false, false, true},
    {true, false, false, true},  {false, true, false, true}, {true, false, true, true},
};

// Returns the deepest stage in use (1 or 3).
int packLanes(const Segment& segment, WideLanes& lanes) {
  int deepest = 1;
  for (int v = 0; v < segment.voiceCount; ++v) {
    const SegmentVoice& voice = segment.voices[v];
    const int operatorCount = operatorsOf(voice.scheme);
    if (operatorCount == 4) deepest = 3;
    for (int k = 0; k < operatorCount; ++k) {
      const SegmentOperator& from = voice.operators[k];
      const int n = lanes.count++;
      const uint64_t bit = uint64_t{1} << n;
      FmOperator& op = *from.op;
      lanes.operators[n] = &op;
      lanes.incrementLow[n] = static_cast<uint16_t>(op.phaseIncrement);
      lanes.incrementHigh[n] = static_cast<uint16_t>(op.phaseIncrement >> 16);
      lanes.phaseLow[n] = static_cast<uint16_t>(op.phase);
      lanes.phaseHigh[n] = static_cast<uint16_t>(op.phase >> 16);
      lanes.output[n] = from.sounding ? op.output : int16_t{0};
      lanes.previousOutput[n] = from.sounding ? op.previousOutput : int16_t{0};
      lanes.attenuation[n] = static_cast<uint16_t>(from.attenuation);
      lanes.doubling[n] = waveformDoubling[from.waveform];
      lanes.mirror[n] = waveformMirror[from.waveform];
      lanes.silentBit[n] = waveformSilentBit[from.waveform];
      lanes.signBit[n] = waveformSignBit[from.waveform];
      lanes.modulator[n] = static_cast<uint16_t>(k > 0 ? n - 1 : n);
      lanes.feedbackShift[n] = static_cast<uint16_t>(k == 0 ? voice.feedbackShift : 0);
      if (from.waveform == 6) lanes.square |= bit;
      if (from.waveform == 7) lanes.sawtooth |= bit;
      if (from.sounding) lanes.sounding |= bit;
      if (schemeModulates[voice.scheme][k]) lanes.modulated |= bit;
      if (k == 0 && voice.feedbackMask != 0) lanes.feedback |= bit;
      if (schemeSums[voice.scheme][k] && voice.leftMask != 0) lanes.left |= bit;
      if (schemeSums[voice.scheme][k] && voice.rightMask != 0) lanes.right |= bit;
      lanes.stage[k] |= bit;
    }
  }
  return deepest;
}

#define ZAV_WIDE gnu::target("avx512f,avx512bw")

// Everything the frame loop reads but does not change, loaded once.
struct WideConstants {
  __m512i incrementLow[2], incrementHigh[2], attenuation[2], doubling[2], mirror[2];
  __m512i silentBit[2], signBit[2], modulator[2], feedbackShift[2];
  __m512i logSine[8], exponent[8];
  __mmask32 square[2], sawtooth[2], sounding[2], modulated[2], feedback[2], left[2], right[2];
  __mmask32 stage[4][2];
};

struct WideState {
  __m512i phaseLow[2], phaseHigh[2], output[2], previousOutput[2];
  // This lane's results of the last three steps, for the skewed sums.
  __m512i ring1[2], ring2[2], ring3[2];
};

[[ZAV_WIDE]] inline __m512i words(const uint16_t* from) {
  return _mm512_load_si512(from);
}

inline __mmask32 half(uint64_t bits, int h) {
  return static_cast<__mmask32>(bits >> (32 * h));
}

// A 256-entry table of words held in eight registers, read at the low eight bits of index.
[[ZAV_WIDE, gnu::always_inline]] inline __m512i lookup(const __m512i (&table)[8], __m512i index) {
  const __m512i r0 = _mm512_permutex2var_epi16(table[0], index, table[1]);
  const __m512i r1 = _mm512_permutex2var_epi16(table[2], index, table[3]);
  const __m512i r2 = _mm512_permutex2var_epi16(table[4], index, table[5]);
  const __m512i r3 = _mm512_permutex2var_epi16(table[6], index, table[7]);
  const __mmask32 bit6 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(0x40));
  const __mmask32 bit7 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(0x80));
  return _mm512_mask_blend_epi16(bit7, _mm512_mask_blend_epi16(bit6, r0, r1),
                                 _mm512_mask_blend_epi16(bit6, r2, r3));
}

// The halves of the lanes (0: lanes 0-31, 1: lanes 32-63) go through the step as template
// arguments, so that every vector of the state stays in a register of its own.

// The phase advanced by one frame (in edge steps only in the active lanes), and the phase index it
// gives: bits 10-25 of the 32-bit phase, kept as two 16-bit halves with the carry passed on.
template <int H, bool Edge>
[[ZAV_WIDE, gnu::always_inline]] inline __m512i advancePhase(const WideConstants& c, WideState& s,
                                                             const __mmask32 (&active)[2]) {
  __m512i low = s.phaseLow[H];
  __m512i high = s.phaseHigh[H];
  __mmask32 carry;
  if (Edge) {
    low = _mm512_mask_add_epi16(low, active[H], low, c.incrementLow[H]);
    high = _mm512_mask_add_epi16(high, active[H], high, c.incrementHigh[H]);
    carry = _mm512_mask_cmplt_epu16_mask(active[H], low, c.incrementLow[H]);
  } else {
    low = _mm512_add_epi16(low, c.incrementLow[H]);
    high = _mm512_add_epi16(high, c.incrementHigh[H]);
    carry = _mm512_cmplt_epu16_mask(low, c.incrementLow[H]);
  }
  high = _mm512_mask_sub_epi16(high, carry, high, _mm512_set1_epi16(-1));
  s.phaseLow[H] = low;
  s.phaseHigh[H] = high;
  return _mm512_or_si512(_mm512_srli_epi16(low, 10), _mm512_slli_epi16(high, 6));
}

// The phase index with its modulation (the modulator's output of the step before) or its feedback
// (the sum of its own last two outputs, shifted).
template <int H>
[[ZAV_WIDE, gnu::always_inline]] inline __m512i modulate(const WideConstants& c, const WideState& s,
                                                         __m512i x) {
  const __m512i modulation = _mm512_permutex2var_epi16(s.output[0], c.modulator[H], s.output[1]);
  x = _mm512_mask_add_epi16(x, c.modulated[H], x, modulation);
  const __m512i feedback =
      _mm512_srav_epi16(_mm512_add_epi16(s.output[H], s.previousOutput[H]), c.feedbackShift[H]);
  return _mm512_mask_add_epi16(x, c.feedback[H], x, feedback);
}

// One operator output per lane from the phase index x (bits 0-9 used).
template <int H, bool Sawtooth>
[[ZAV_WIDE, gnu::always_inline]] inline __m512i operatorSamples(const WideConstants& c, __m512i x) {
  // Waveforms 4 and 5 run the index twice as fast; bit 8 mirrors, the silent half reads the
  // table's first entry, the square has no attenuation of its own.
  const __m512i y = _mm512_sllv_epi16(x, c.doubling[H]);
  __m512i j = _mm512_and_si512(y, _mm512_set1_epi16(0xFF));
  const __mmask32 mirrored = _mm512_test_epi16_mask(y, _mm512_set1_epi16(0x100));
  j = _mm512_mask_mov_epi16(j, mirrored, _mm512_xor_si512(j, c.mirror[H]));
  __m512i m = lookup(c.logSine, j);
  const __mmask32 silent = _mm512_test_epi16_mask(y, c.silentBit[H]);
  m = _mm512_mask_mov_epi16(m, silent, _mm512_set1_epi16(static_cast<short>(logSineTable[0])));
  m = _mm512_maskz_mov_epi16(static_cast<__mmask32>(~c.square[H]), m);
  if (Sawtooth) {
    __m512i saw = _mm512_and_si512(x, _mm512_set1_epi16(0x1FF));
    const __mmask32 falling = _mm512_test_epi16_mask(x, _mm512_set1_epi16(0x200));
    saw = _mm512_mask_mov_epi16(saw, falling, _mm512_xor_si512(saw, _mm512_set1_epi16(0x1FF)));
    m = _mm512_mask_mov_epi16(m, c.sawtooth[H], _mm512_slli_epi16(saw, 3));
  }
  // A silent half is never negative (waveform 4's sign bit falls inside its silent half).
  const __mmask32 negative =
      _mm512_test_epi16_mask(y, c.signBit[H]) & static_cast<__mmask32>(~silent);
  // The attenuation sum is 16 bits wide, then clamped where every sample is silent.
  m = _mm512_min_epu16(_mm512_add_epi16(m, c.attenuation[H]),
                       _mm512_set1_epi16(static_cast<short>(linearTableSilent)));
  const __m512i mantissa = lookup(c.exponent, m);
  __m512i v = _mm512_srlv_epi16(mantissa, _mm512_srli_epi16(m, 8));
  v = _mm512_add_epi16(v, v);
  v = _mm512_mask_mov_epi16(v, negative, _mm512_xor_si512(v, _mm512_set1_epi16(-1)));
  return _mm512_maskz_mov_epi16(c.sounding[H], v);
}

template <int H, bool Edge>
[[ZAV_WIDE, gnu::always_inline]] inline void keepOutput(WideState& s, const __mmask32 (&active)[2],
                                                        __m512i v) {
  if (Edge) {
    s.previousOutput[H] = _mm512_mask_mov_epi16(s.previousOutput[H], active[H], s.output[H]);
    s.output[H] = _mm512_mask_mov_epi16(s.output[H], active[H], v);
  } else {
    s.previousOutput[H] = s.output[H];
    s.output[H] = v;
  }
}

// The outputs of the frame that became complete: stage Deepest from this step, the stages
// before it from the steps before.
template <int H, int Deepest>
[[ZAV_WIDE, gnu::always_inline]] inline __m512i completeFrame(const WideConstants& c,
                                                              const WideState& s, __m512i v) {
  if (Deepest == 1) return _mm512_mask_mov_epi16(s.ring1[H], c.stage[1][H], v);
  __m512i chosen = _mm512_mask_mov_epi16(s.ring3[H], c.stage[1][H], s.ring2[H]);
  chosen = _mm512_mask_mov_epi16(chosen, c.stage[2][H], s.ring1[H]);
  return _mm512_mask_mov_epi16(chosen, c.stage[3][H], v);
}

template <int H>
[[ZAV_WIDE, gnu::always_inline]] inline void shiftRing(WideState& s, __m512i v) {
  s.ring3[H] = s.ring2[H];
  s.ring2[H] = s.ring1[H];
  s.ring1[H] = v;
}

// Both sides of a complete frame summed over the lanes and clamped into frame[0] and frame[1].
[[ZAV_WIDE, gnu::always_inline]] inline void mixFrame(const WideConstants& c, __m512i chosen0,
                                                      __m512i chosen1, int16_t* frame) {
  // The halves added word by word (at most two outputs per word), then pairs of words into 32
  // bits and those across the register.
  __m512i left = _mm512_maskz_mov_epi16(c.left[0], chosen0);
  left = _mm512_mask_add_epi16(left, c.left[1], left, chosen1);
  __m512i right = _mm512_maskz_mov_epi16(c.right[0], chosen0);
  right = _mm512_mask_add_epi16(right, c.right[1], right, chosen1);
  const __m512i ones = _mm512_set1_epi16(1);
  const __m512i leftPairs = _mm512_madd_epi16(left, ones);
  const __m512i rightPairs = _mm512_madd_epi16(right, ones);
  const __m512i both = _mm512_add_epi32(_mm512_unpacklo_epi32(leftPairs, rightPairs),
                                        _mm512_unpackhi_epi32(leftPairs, rightPairs));
  const __m256i half256 =
      _mm256_add_epi32(_mm512_castsi512_si256(both), _mm512_extracti64x4_epi64(both, 1));
  __m128i quarter =
      _mm_add_epi32(_mm256_castsi256_si128(half256), _mm256_extracti128_si256(half256, 1));
  quarter = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0x4E));
  const int packed = _mm_cvtsi128_si32(_mm_packs_epi32(quarter, quarter));
  std::memcpy(frame, &packed, sizeof packed);
}

// One step: every lane computes its next frame (in edge steps only the lanes in `active`); with
// Mix, the frame that became complete goes into frame.
template <int Deepest, bool Sawtooth, bool Edge, bool Mix>
[[ZAV_WIDE, gnu::always_inline]] inline void wideStep(const WideConstants& c, WideState& s,
                                                      const __mmask32 (&active)[2],
                                                      int16_t* frame) {
  __m512i x0 = advancePhase<0, Edge>(c, s, active);
  __m512i x1 = advancePhase<1, Edge>(c, s, active);
  x0 = modulate<0>(c, s, x0);
  x1 = modulate<1>(c, s, x1);
  const __m512i v0 = operatorSamples<0, Sawtooth>(c, x0);
  const __m512i v1 = operatorSamples<1, Sawtooth>(c, x1);
  keepOutput<0, Edge>(s, active, v0);
  keepOutput<1, Edge>(s, active, v1);
  if (Mix)
    mixFrame(c, completeFrame<0, Deepest>(c, s, v0), completeFrame<1, Deepest>(c, s, v1), frame);
  shiftRing<0>(s, v0);
  shiftRing<1>(s, v1);
}

template <int Deepest, bool Sawtooth>
[[ZAV_WIDE]] void wideFrames(WideLanes& lanes, int16_t* frames, int count) {
  WideConstants c;
  WideState s;
  for (int h = 0; h < 2; ++h) {
    const int at = 32 * h;
    c.incrementLow[h] = words(lanes.incrementLow + at);
    c.incrementHigh[h] = words(lanes.incrementHigh + at);
    c.attenuation[h] = words(lanes.attenuation + at);
    c.doubling[h] = words(lanes.doubling + at);
    c.mirror[h] = words(lanes.mirror + at);
    c.silentBit[h] = words(lanes.silentBit + at);
    c.signBit[h] = words(lanes.signBit + at);
    c.modulator[h] = words(lanes.modulator + at);
    c.feedbackShift[h] = words(lanes.feedbackShift + at);
    c.square[h] = half(lanes.square, h);
    c.sawtooth[h] = half(lanes.sawtooth, h);
    c.sounding[h] = half(lanes.sounding, h);
    c.modulated[h] = half(lanes.modulated, h);
    c.feedback[h] = half(lanes.feedback, h);
    c.left[h] = half(lanes.left, h);
    c.right[h] = half(lanes.right, h);
    for (int k = 0; k < 4; ++k) c.stage[k][h] = half(lanes.stage[k], h);
    s.phaseLow[h] = words(lanes.phaseLow + at);
    s.phaseHigh[h] = words(lanes.phaseHigh + at);
    s.output[h] = _mm512_load_si512(lanes.output + at);
    s.previousOutput[h] = _mm512_load_si512(lanes.previousOutput + at);
    s.ring1[h] = s.ring2[h] = s.ring3[h] = _mm512_setzero_si512();
  }
  for (int i = 0; i < 8; ++i) {
    c.logSine[i] = _mm512_loadu_si512(logSineTable + 32 * i);
    c.exponent[i] = _mm512_loadu_si512(mantissaTable.data() + 32 * i);
  }

  // Step t computes frame t - k in the lanes of stage k and completes frame t - Deepest.
  const int steps = count + Deepest;
  const auto edgeMask = [&](int t, int h) {
    uint64_t bits = 0;
    for (int k = 0; k <= Deepest; ++k) {
      if (t - k >= 0 && t - k < count) bits |= lanes.stage[k];
    }
    return half(bits, h);
  };
  const __mmask32 all[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  for (int t = 0; t < steps;) {
    if (t >= Deepest && t < count) {
      for (; t < count; ++t) {
        wideStep<Deepest, Sawtooth, false, true>(c, s, all, frames + 2 * (t - Deepest));
      }
      continue;
    }
    const __mmask32 active[2] = {edgeMask(t, 0), edgeMask(t, 1)};
    if (t >= Deepest) {
      wideStep<Deepest, Sawtooth, true, true>(c, s, active, frames + 2 * (t - Deepest));
    } else {
      wideStep<Deepest, Sawtooth, true, false>(c, s, active, nullptr);
    }
    ++t;
  }

  for (int h = 0; h < 2; ++h) {
    const int at = 32 * h;
    _mm512_store_si512(lanes.phaseLow + at, s.phaseLow[h]);
    _mm512_store_si512(lanes.phaseHigh + at, s.phaseHigh[h]);
    _mm512_store_si512(lanes.output + at, s.output[h]);
    _mm512_store_si512(lanes.previousOutput + at, s.previousOutput[h]);
  }
}
#undef ZAV_WIDE
}  // namespace

void playFramesWide(const Segment& segment, int16_t* frames, int count) {
  WideLanes lanes;
  std::memset(static_cast<void*>(&lanes), 0, sizeof lanes);
  const int deepest = packLanes(segment, lanes);
  const bool sawtooth = lanes.sawtooth != 0;
  if (deepest == 3) {
    sawtooth ? wideFrames<3, true>(lanes, frames, count)
             : wideFrames<3, false>(lanes, frames, count);
  } else {
    sawtooth ? wideFrames<1, true>(lanes, frames, count)
             : wideFrames<1, false>(lanes, frames, count);
  }
  for (int n = 0; n < lanes.count; ++n) {
    FmOperator& op = *lanes.operators[n];
    op.phase = static_cast<uint32_t>(lanes.phaseLow[n]) | (uint32_t{lanes.phaseHigh[n]} << 16);
    op.output = lanes.output[n];
    op.previousOutput = lanes.previousOutput[n];
  }
}

bool processorRunsWideKernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
}  // namespace chipsegment
