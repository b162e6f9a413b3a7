// Playback speed: a dense tune (nine busy channels, four-operator voices, riffs and slides) through
// the audio callback, as a multiple of real time, and the median and worst time of one 1024-frame
// callback block as a share (in percent) of its 21.3 ms period.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "bench/denseTune.h"
#include "chip/fmChip.h"
#include "replayer/midiOutput.h"
#include "replayer/replayer.h"
#include "tests/replayer/riffFanOutTune.h"
#include "tune/tune.h"

namespace {
constexpr int blockFrames = 1024;

double threadCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct Player {
  std::unique_ptr<FmChip> chip = std::make_unique<FmChip>(outputRate);
  Player() {
    midiOutput.reset();
    startUpAudio();
    replayer.startUp(chip.get());
    buildDenseTune();
    setBpm(150);
    playerClock.clockEnabled = true;
    replayer.startSong();
  }
  ~Player() {
    replayer.stopAllSound();
    replayer.chip = nullptr;
    playerClock.clockEnabled = false;
  }
};

void BM_RenderDenseTune(benchmark::State& state) {
  Player player;
  std::vector<int16_t> block(2 * blockFrames);
  int64_t frames = 0;
  for (auto _ : state) {
    audioCallback(block.data(), blockFrames);
    benchmark::DoNotOptimize(block.data());
    frames += blockFrames;
  }
  state.counters["x realtime"] =
      benchmark::Counter(static_cast<double>(frames) / outputRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDenseTune)->Unit(benchmark::kMicrosecond);

void BM_CallbackBlockShare(benchmark::State& state) {
  Player player;
  std::vector<int16_t> block(2 * blockFrames);
  constexpr double periodMicroseconds = 1e6 * blockFrames / outputRate;  // 21333 us
  // Wall time includes whatever else the machine runs; the thread's CPU time shows the block's own
  // work, which is what decides whether the callback keeps up on an idle machine.
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMicroseconds();
    audioCallback(block.data(), blockFrames);
    benchmark::DoNotOptimize(block.data());
    cpu.push_back(threadCpuMicroseconds() - cpuStart);
    wall.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  const auto share = [&](double micros) { return micros / periodMicroseconds * 100; };
  state.counters["median %"] = share(wall[wall.size() / 2]);
  state.counters["worst %"] = share(wall.back());
  state.counters["median cpu %"] = share(cpu[cpu.size() / 2]);
  state.counters["worst cpu %"] = share(cpu.back());
}
BENCHMARK(BM_CallbackBlockShare)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The worst single tick: a tune built to make riffs start riffs as often as they can (every cell
// of every riff line names another instrument with a riff and starts a track riff), ticked with a
// real chip. "worst cpu %" is the slowest tick's thread CPU time as a share of one 1024-frame
// callback period; the bound on cells per channel and tick keeps it small.
void BM_WorstRiffFanOutTick(benchmark::State& state) {
  auto chip = std::make_unique<FmChip>(outputRate);
  midiOutput.reset();
  startUpAudio();
  replayer.startUp(chip.get());
  fanout::buildRiffFanOutTune();
  replayer.resetForNewTune();
  replayer.startSong();
  constexpr double periodMicroseconds = 1e6 * blockFrames / outputRate;
  std::vector<double> cpu;
  for (auto _ : state) {
    const double cpuStart = threadCpuMicroseconds();
    replayer.tick();
    cpu.push_back(threadCpuMicroseconds() - cpuStart);
    if (replayer.speedCounter == 0) replayer.startSong();
  }
  replayer.stopAllSound();
  replayer.chip = nullptr;
  std::sort(cpu.begin(), cpu.end());
  const auto share = [&](double micros) { return micros / periodMicroseconds * 100; };
  state.counters["median cpu %"] = share(cpu[cpu.size() / 2]);
  state.counters["p99 cpu %"] = share(cpu[cpu.size() * 99 / 100]);
  state.counters["worst cpu %"] = share(cpu.back());
}
BENCHMARK(BM_WorstRiffFanOutTick)->Unit(benchmark::kMicrosecond)->Iterations(3000);
}  // namespace
