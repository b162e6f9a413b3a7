// Chip model speed: native frames per second and the multiple of real time (49716 frames a second)
// for a full chip, a mixed four- and two-operator chip, and an idle chip.
#include <benchmark/benchmark.h>

#include <memory>

#include "chip/fmChip.h"

namespace {
void writeBoth(FmChip& chip, int bank, int reg, int value) {
  chip.writeRegister(static_cast<uint16_t>(bank * 0x100 + reg), static_cast<uint8_t>(value));
}

// An audible voice on every operator, with feedback, vibrato and tremolo on some, varied waveforms
// and notes in several octaves, so that no path of the operator step is skipped.
void programVoices(FmChip& chip) {
  chip.writeRegister(0x105, 1);
  chip.writeRegister(0xBD, 0xC0);
  for (int bank = 0; bank < 2; ++bank) {
    for (int offset = 0; offset < 0x16; ++offset) {
      if ((offset & 7) > 5) continue;
      writeBoth(chip, bank, 0x20 + offset, 0xE0 | (offset % 4 + 1));
      writeBoth(chip, bank, 0x40 + offset, offset % 3 == 0 ? 0x10 : 0x00);
      writeBoth(chip, bank, 0x60 + offset, 0xC4);
      writeBoth(chip, bank, 0x80 + offset, 0x35);
      writeBoth(chip, bank, 0xE0 + offset, offset % 8);
    }
  }
}

void keyChannels(FmChip& chip, int firstChannel, int lastChannel) {
  for (int n = firstChannel; n <= lastChannel; ++n) {
    const int bank = n / 9;
    const int k = n % 9;
    writeBoth(chip, bank, 0xC0 + k, 0x30 | ((n % 7 + 1) << 1) | (n & 1));
    writeBoth(chip, bank, 0xA0 + k, 0x40 + 17 * n);
    writeBoth(chip, bank, 0xB0 + k, 0x20 | ((2 + n % 5) << 2) | 1);
  }
}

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
