// The frame kernel of the block renderer: every sounding channel of a segment, frame after frame.
// A channel's state sits in one small record with the table rows resolved to pointers (its
// waveform row, and the signed linear table from its attenuation on), so that an operator's frame
// is a phase addition, a mask and two loads, with no clamp, no sign step and no branch. The frame
// loop keeps all channels in flight at once: each channel waits on its own feedback chain, but
// the chains of different channels overlap.
#include <algorithm>

#include "chip/fmChip.h"
#include "chip/segment.h"
#include "chip/tables.h"

namespace chipsegment {
namespace {
struct KernelOperator {
  uint32_t phase = 0;
  uint32_t increment = 0;
  const uint16_t* waveform = nullptr;
  const int16_t* linear = nullptr;
};

struct KernelVoice {
  KernelOperator operators[4];
  int32_t output = 0;  // the first operator's last two outputs, for its feedback
  int32_t previousOutput = 0;
  int32_t feedbackShift = 0;
  int32_t feedbackMask = 0;
  int32_t leftMask = 0;
  int32_t rightMask = 0;
  // The other operators' outputs in the last two frames ([k][0] the newer); only the last two
  // frames of a segment store them, since nothing reads them in between.
  int32_t kept[4][2] = {};
  const SegmentVoice* source = nullptr;
};

[[gnu::always_inline]] inline int sampleOf(KernelOperator& op, int offset) {
  op.phase += op.increment;
  const int x = (static_cast<int>(op.phase >> 10) + offset) & 0x3FF;
  return op.linear[op.waveform[x]];
}

[[gnu::always_inline]] inline int firstSample(KernelVoice& voice) {
  const int feedback =
      ((voice.output + voice.previousOutput) >> voice.feedbackShift) & voice.feedbackMask;
  const int o0 = sampleOf(voice.operators[0], feedback);
  voice.previousOutput = voice.output;
  voice.output = o0;
  return o0;
}

template <bool Keep>
[[gnu::always_inline]] inline void keep(KernelVoice& voice, int k, int v) {
  if (Keep) {
    voice.kept[k][1] = voice.kept[k][0];
    voice.kept[k][0] = v;
  }
}

// The three later operators of a four-operator channel.
template <bool Keep>
[[gnu::always_inline]] inline void keepLater(KernelVoice& voice, int o1, int o2, int o3) {
  keep<Keep>(voice, 1, o1);
  keep<Keep>(voice, 2, o2);
  keep<Keep>(voice, 3, o3);
}

// One frame of every channel. The channels come sorted by scheme, ends[s] one past the last of
// scheme s, so that each loop below runs one scheme without a branch per channel.
template <bool Keep>
void playFrame(KernelVoice* voices, const int (&ends)[schemeCount], int16_t* frame) {
  int32_t left = 0;
  int32_t right = 0;
  const auto mix = [&](const KernelVoice& voice, int s) {
    left += s & voice.leftMask;
    right += s & voice.rightMask;
  };
  int i = 0;
  for (; i < ends[schemeTwoModulated]; ++i) {
    KernelVoice& v = voices[i];
    const int o1 = sampleOf(v.operators[1], firstSample(v));
    keep<Keep>(v, 1, o1);
    mix(v, o1);
  }
  for (; i < ends[schemeTwoAdditive]; ++i) {
    KernelVoice& v = voices[i];
    const int o0 = firstSample(v);
    const int o1 = sampleOf(v.operators[1], 0);
    keep<Keep>(v, 1, o1);
    mix(v, o0 + o1);
  }
  for (; i < ends[schemeFourChain]; ++i) {
    KernelVoice& v = voices[i];
    const int o1 = sampleOf(v.operators[1], firstSample(v));
    const int o2 = sampleOf(v.operators[2], o1);
    const int o3 = sampleOf(v.operators[3], o2);
    keepLater<Keep>(v, o1, o2, o3);
    mix(v, o3);
  }
  for (; i < ends[schemeFourOneAndChain]; ++i) {
    KernelVoice& v = voices[i];
    const int o0 = firstSample(v);
    const int o1 = sampleOf(v.operators[1], 0);
    const int o2 = sampleOf(v.operators[2], o1);
    const int o3 = sampleOf(v.operators[3], o2);
    keepLater<Keep>(v, o1, o2, o3);
    mix(v, o0 + o3);
  }
  for (; i < ends[schemeFourTwoPairs]; ++i) {
    KernelVoice& v = voices[i];
    const int o1 = sampleOf(v.operators[1], firstSample(v));
    const int o2 = sampleOf(v.operators[2], 0);
    const int o3 = sampleOf(v.operators[3], o2);
    keepLater<Keep>(v, o1, o2, o3);
    mix(v, o1 + o3);
  }
  for (; i < ends[schemeFourOneTwoOne]; ++i) {
    KernelVoice& v = voices[i];
    const int o0 = firstSample(v);
    const int o1 = sampleOf(v.operators[1], 0);
    const int o2 = sampleOf(v.operators[2], o1);
    const int o3 = sampleOf(v.operators[3], 0);
    keepLater<Keep>(v, o1, o2, o3);
    mix(v, o0 + o2 + o3);
  }
  frame[0] = static_cast<int16_t>(std::clamp(left, -32768, 32767));
  frame[1] = static_cast<int16_t>(std::clamp(right, -32768, 32767));
}
}  // namespace

void playFramesPortable(const Segment& segment, int16_t* frames, int count) {
  KernelVoice voices[18];
  int ends[schemeCount] = {};
  int used = 0;
  for (int scheme = 0; scheme < schemeCount; ++scheme) {
    for (int n = 0; n < segment.voiceCount; ++n) {
      const SegmentVoice& source = segment.voices[n];
      if (source.scheme != scheme) continue;
      KernelVoice& voice = voices[used++];
      voice.source = &source;
      for (int k = 0; k < operatorsOf(source.scheme); ++k) {
        const SegmentOperator& from = source.operators[k];
        KernelOperator& op = voice.operators[k];
        op.phase = from.op->phase;
        op.increment = from.op->phaseIncrement;
        // An operator that is off reads zeros at the silent attenuation: 0 whatever its phase.
        op.waveform =
            waveformIndexTable.data() + (from.sounding ? from.waveform : silentWaveformRow) * 1024;
        op.linear =
            signedLinearTable.data() + (from.sounding ? from.attenuation : linearTableSilent);
        voice.kept[k][0] = from.sounding ? from.op->output : 0;
        voice.kept[k][1] = from.sounding ? from.op->previousOutput : 0;
      }
      voice.output = voice.kept[0][0];
      voice.previousOutput = voice.kept[0][1];
      voice.feedbackShift = source.feedbackShift;
      voice.feedbackMask = source.feedbackMask;
      voice.leftMask = source.leftMask;
      voice.rightMask = source.rightMask;
    }
    ends[scheme] = used;
  }

  int i = 0;
  for (; i < count - 2; ++i) playFrame<false>(voices, ends, frames + 2 * i);
  for (; i < count; ++i) playFrame<true>(voices, ends, frames + 2 * i);

  for (int v = 0; v < used; ++v) {
    const KernelVoice& voice = voices[v];
    for (int k = 0; k < operatorsOf(voice.source->scheme); ++k) {
      FmOperator& op = *voice.source->operators[k].op;
      op.phase = voice.operators[k].phase;
      op.output = static_cast<int16_t>(k == 0 ? voice.output : voice.kept[k][0]);
      op.previousOutput = static_cast<int16_t>(k == 0 ? voice.previousOutput : voice.kept[k][1]);
    }
  }
}

FrameKernel frameKernel = processorRunsWideKernel() ? playFramesWide : playFramesPortable;
}  // namespace chipsegment
