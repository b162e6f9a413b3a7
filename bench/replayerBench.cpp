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
#include "chip/fmChip.h"
#include "replayer/midiOutput.h"
#include "replayer/replayer.h"
#include "tune/tune.h"

namespace {
constexpr int blockFrames = 1024;

double threadCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

PatternItem cell(int octave, int note, int instrument, int effect = 0, int param = 0) {
  PatternItem item;
  item.noteOctave = static_cast<uint8_t>(octave << 4 | note);
  item.instrument = static_cast<uint8_t>(instrument);
  item.effect = static_cast<uint8_t>(effect);
  item.param = static_cast<uint8_t>(param);
  return item;
}

void makeVoice(Instrument& instrument, int algorithm, int seed) {
  clearInstrument(instrument);
  instrument.algorithm = static_cast<uint8_t>(algorithm);
  instrument.feedback[0] = static_cast<uint8_t>(seed % 8);
  instrument.feedback[1] = static_cast<uint8_t>((seed + 3) % 8);
  instrument.detune = static_cast<uint8_t>(seed % 16);
  for (int op = 0; op < 4; ++op) {
    OperatorSettings& s = instrument.operators[op];
    s = {static_cast<uint8_t>(op & 1), static_cast<uint8_t>((op + seed) & 1), 1, 0,
         static_cast<uint8_t>(1 + (op + seed) % 4), 0, static_cast<uint8_t>(63 - 4 * op),
         static_cast<uint8_t>(12 + op % 4), 5, 12, 6, static_cast<uint8_t>((op + seed) % 8)};
  }
}

// Four patterns in a looping order: a note on every channel every two lines, slides, tone slides
// and volume slides between them, a track riff on two channels and instrument riffs that play
// their own operator effects.
void buildDenseTune() {
  newTune(false);
  for (int n = 1; n <= 9; ++n) makeVoice(tune.instrument(n), n <= 6 ? 2 + n % 2 : 4 + n % 3, n);
  for (int n : {3, 8}) {
    Instrument& instrument = tune.instrument(n);
    instrument.riffSpeed = 2;
    ensureInstrumentRiff(instrument);
    for (int line = 0; line < 64; line += 2) {
      instrument.riff->at(line, 0) = cell(3, 1 + line % 12, 0, 1, 2);
      instrument.riff->at(line, 2) = cell(0, 0, 0, 31, 40 + line % 20);
      instrument.riff->at(line + 1, 6) = cell(0, 0, 0, 22, 1 + line % 8);
    }
  }
  Grid& riff = *tune.blocks[firstTrackRiffBlock + 1];
  for (int line = 0; line < 64; ++line) riff.at(line, 0) = cell(3, 1 + line % 12, 0, 2, 1);
  for (int p = 0; p < 4; ++p) {
    Grid& pattern = *tune.blocks[p];
    for (int line = 0; line < 64; line += 2) {
      for (int channel = 0; channel < 9; ++channel) {
        const int note = 1 + (line / 2 + channel * 5 + p) % 12;
        const int effect = (line / 2 + channel) % 4 == 0 ? 3 : (channel % 2 ? 1 : 10);
        pattern.at(line, channel) = cell(2 + (channel + p) % 4, note, 1 + channel, effect, 3 + p);
        pattern.at(line + 1, channel) = cell(0, 0, 0, 2, 2);
      }
    }
    pattern.at(0, 4) = cell(3, 12, 5, 27, 11);
    pattern.at(0, 5) = cell(3, 7, 6, 29, 11);
  }
  tune.orderList.length = 4;
  for (int i = 0; i < 4; ++i) tune.orderList.entries[i] = static_cast<uint8_t>(i);
  tune.speed = 3;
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
}  // namespace
