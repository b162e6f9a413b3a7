// The block renderer's working set: the chip's sounding channels laid out side by side, one lane
// per channel, for a stretch of native frames in which no operator's settings change. The frame
// kernels (chip/laneKernels.cpp) run the same arithmetic as FmOperator::computeCached on every lane
// at once; chip/frameBlocks.cpp fills the lanes from the records and writes the results back.
#pragma once

#include <cstdint>

namespace chiplanes {
// Lanes go in groups of eight (one 256-bit vector of 32-bit values). Up to 18 channels play, so
// the first two operator stages have three groups; only four-operator channels reach the third and
// fourth stage, and those six come first, so one group holds them.
inline constexpr int groupWidth = 8;
inline constexpr int laneCapacity = 24;
inline constexpr int stageCount = 4;

// One operator stage: operator k of every lane's channel. A lane that plays no operator in this
// stage has every mask clear and outputs 0.
struct Stage {
  alignas(32) uint32_t phase[laneCapacity];
  alignas(32) uint32_t increment[laneCapacity];  // FmOperator::phaseIncrement
  // The attenuation in log steps, already clamped to linearTableSilent: added to a waveform entry it
  // indexes the signed linear table.
  alignas(32) int32_t attenuation[laneCapacity];
  alignas(32) int32_t waveformRow[laneCapacity];  // waveform * 1024
  alignas(32) int32_t sounding[laneCapacity];     // -1 while the operator is not off
  // -1 where the previous stage's output of this frame modulates this stage (unused in stage 0,
  // whose phase offset is the feedback).
  alignas(32) int32_t modulationMask[laneCapacity];
  alignas(32) int32_t sumMask[laneCapacity];  // -1 where this stage's output joins the channel sum
  alignas(32) int32_t output[laneCapacity];
  alignas(32) int32_t previousOutput[laneCapacity];
};

struct Lanes {
  Stage stages[stageCount];
  alignas(32) int32_t feedbackShift[laneCapacity];
  alignas(32) int32_t feedbackMask[laneCapacity];  // -1 where the channel has feedback
  alignas(32) int32_t leftMask[laneCapacity];
  alignas(32) int32_t rightMask[laneCapacity];
  int groups = 0;      // lane groups in use in stages 0 and 1 (0-3)
  bool upper = false;  // stages 2 and 3 in use (their first group only)
};

// Runs `frames` native frames over the lanes and writes each frame's clamped stereo sum to
// frames[2 i] and frames[2 i + 1]. Stage 0 keeps its outputs every frame (its feedback needs
// them); the other stages store theirs in the last two frames only, which is all that the
// records keep.
using FrameKernel = void (*)(Lanes& lanes, int16_t* frames, int count);

void runLanesPortable(Lanes& lanes, int16_t* frames, int count);
// Needs a processor with AVX2; gives the same frames as the portable kernel.
void runLanesAvx2(Lanes& lanes, int16_t* frames, int count);

// The kernel the block renderer uses: AVX2 where the processor has it, else the portable one.
// Tests and benchmarks may switch it to compare the two.
extern FrameKernel frameKernel;
bool processorHasAvx2();
}  // namespace chiplanes
