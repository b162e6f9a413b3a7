// A segment: a run of native frames in which no operator setting changes, as the block renderer
// plays it. chip/frameBlocks.cpp finds the segments and fills this record from the chip's records;
// a frame kernel (chip/segmentKernel.cpp) plays its frames and writes each operator's phase and
// outputs back.
#pragma once

#include <cstdint>

struct FmOperator;

namespace chipsegment {
// How a channel connects its operators (o0..o3 the operators' outputs in this frame).
enum Scheme : int {
  schemeTwoModulated,     // 0 -> 1
  schemeTwoAdditive,      // 0 + 1
  schemeFourChain,        // 0 -> 1 -> 2 -> 3
  schemeFourOneAndChain,  // 0 + (1 -> 2 -> 3)
  schemeFourTwoPairs,     // (0 -> 1) + (2 -> 3)
  schemeFourOneTwoOne,    // 0 + (1 -> 2) + 3
};
inline constexpr int schemeCount = 6;
inline constexpr int operatorsOf(Scheme scheme) {
  return scheme >= schemeFourChain ? 4 : 2;
}

struct SegmentOperator {
  FmOperator* op = nullptr;
  bool sounding = false;  // false: the operator is off and outputs 0 (its phase still runs)
  // The attenuation in log steps clamped to linearTableSilent, and the waveform (0-7): what the
  // signed linear table and the waveform index table are read with.
  int attenuation = 0;
  int waveform = 0;
};

// One channel that sounds in the segment. Channels whose operators are all off are not here:
// only their phases move, which the planner does itself.
struct SegmentVoice {
  Scheme scheme = schemeTwoModulated;
  SegmentOperator operators[4];
  int feedbackShift = 0;  // the first operator's feedback is (output + previous) >> shift ...
  int feedbackMask = 0;   // ... and -1 here, or 0 without feedback
  int leftMask = 0;       // -1 where the channel's sum goes to that side
  int rightMask = 0;
};

struct Segment {
  SegmentVoice voices[18];
  int voiceCount = 0;
};

// Plays count frames of the segment into frames[2 i] and frames[2 i + 1] (each the clamped sum of
// all voices), exactly as the per-frame path would, and leaves every operator's phase, output and
// previous output as that path would. Two kernels do it with the same results: a portable one,
// and one for processors with AVX-512 (F and BW), which the block renderer uses where it can.
using FrameKernel = void (*)(const Segment& segment, int16_t* frames, int count);
void playFramesPortable(const Segment& segment, int16_t* frames, int count);
void playFramesWide(const Segment& segment, int16_t* frames, int count);
bool processorRunsWideKernel();
// The kernel the block renderer calls; tests and benchmarks may switch it.
extern FrameKernel frameKernel;
}  // namespace chipsegment
