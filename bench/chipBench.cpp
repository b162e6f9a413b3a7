// Chip model speed: native frames per second and the multiple of real time (49716 frames a second)
// for a full chip, a mixed four- and two-operator chip, and an idle chip.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/chipVoices.h"
#include "chip/fmChip.h"

namespace {
void reportRealTime(benchmark::State& state) {
  const double frames = static_cast<double>(state.iterations());
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["x realtime"] =
      benchmark::Counter(frames / nativeRate, benchmark::Counter::kIsRate);
}

void BM_AllChannelsTwoOperator(benchmark::State& state) {
  auto chip = std::make_unique<FmChip>(nativeRate);
  programVoices(*chip);
  keyChannels(*chip, 0, 17);
  for (auto _ : state) {
    chip->generateFrame();
    benchmark::DoNotOptimize(chip->currentLeft);
  }
  reportRealTime(state);
}
BENCHMARK(BM_AllChannelsTwoOperator);

void BM_SixFourOperatorSixTwoOperator(benchmark::State& state) {
  auto chip = std::make_unique<FmChip>(nativeRate);
  programVoices(*chip);
  chip->writeRegister(0x104, 0x3F);
  keyChannels(*chip, 0, 17);
  for (auto _ : state) {
    chip->generateFrame();
    benchmark::DoNotOptimize(chip->currentLeft);
  }
  reportRealTime(state);
}
BENCHMARK(BM_SixFourOperatorSixTwoOperator);

void BM_Idle(benchmark::State& state) {
  auto chip = std::make_unique<FmChip>(nativeRate);
  for (auto _ : state) {
    chip->generateFrame();
    benchmark::DoNotOptimize(chip->currentLeft);
  }
  reportRealTime(state);
}
BENCHMARK(BM_Idle);

// The audio callback's view: output frames at 48000 per second through the resampler.
void BM_SampleAt48000AllChannels(benchmark::State& state) {
  auto chip = std::make_unique<FmChip>(48000);
  programVoices(*chip);
  keyChannels(*chip, 0, 17);
  int16_t left, right;
  for (auto _ : state) {
    chip->sample(left, right);
    benchmark::DoNotOptimize(left);
    benchmark::DoNotOptimize(right);
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["x realtime"] = benchmark::Counter(frames / 48000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleAt48000AllChannels);
}  // namespace
