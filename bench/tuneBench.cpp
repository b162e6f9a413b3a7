// Load and save time of a full tune: 100 full patterns, every track riff channel, 127
// instruments with full riffs. Both should stay far below one screen refresh (16 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tune/tuneFile.h"

namespace {
void fillFull(Grid& grid) {
  for (int line = 0; line < gridLines; ++line) {
    for (int channel = 0; channel < gridChannels; ++channel) {
      // Alternating instruments, so that every item stores all its bytes.
      grid.at(line, channel) = {static_cast<uint8_t>(0x31 + line % 4),
                                static_cast<uint8_t>(1 + (line + channel) % 2 * 60),
                                static_cast<uint8_t>(1 + channel), static_cast<uint8_t>(line)};
    }
  }
}

std::unique_ptr<Tune> fullTune() {
  auto full = std::make_unique<Tune>();
  for (auto& pattern : full->patterns) fillFull(pattern);
  for (auto& riff : full->trackRiffs) fillFull(riff);
  for (int number = 1; number <= instrumentCount; ++number) {
    Instrument& instrument = full->instrument(number);
    setStartSound(instrument);
    instrument.algorithm = 6;
    instrument.nameLength = 24;
    ensureInstrumentRiff(instrument);
    fillFull(*instrument.riff);
  }
  full->orderList.length = 100;
  for (auto& line : full->description) line.fill('x');
  return full;
}

void writeFullTune(benchmark::State& state) {
  const auto full = fullTune();
  size_t bytes = 0;
  for (auto _ : state) {
    const auto image = writeCurrentTune(*full);
    bytes = image.size();
    benchmark::DoNotOptimize(image.data());
  }
  state.counters["fileBytes"] = static_cast<double>(bytes);
}
BENCHMARK(writeFullTune)->Unit(benchmark::kMillisecond);

void readFullTune(benchmark::State& state) {
  const auto image = writeCurrentTune(*fullTune());
  auto target = std::make_unique<Tune>();
  for (auto _ : state) {
    const FileResult result = readCurrentTune(image.data(), image.size(), *target);
    if (!result.ok) state.SkipWithError("the full tune did not load");
    benchmark::DoNotOptimize(target->patterns[99].items.data());
  }
}
BENCHMARK(readFullTune)->Unit(benchmark::kMillisecond);

// Through the file system: the save includes the temporary file, fsync and rename.
std::string benchPath() {
  return (std::filesystem::temp_directory_path() / ("zavBench" + std::to_string(getpid()) + ".zav"))
      .string();
}

void saveFullTuneFile(benchmark::State& state) {
  const auto full = fullTune();
  const std::string path = benchPath();
  for (auto _ : state) {
    if (!saveTuneFile(path, *full, false).ok) state.SkipWithError("the full tune was not saved");
  }
  std::filesystem::remove(path);
}
BENCHMARK(saveFullTuneFile)->Unit(benchmark::kMillisecond);

void loadFullTuneFile(benchmark::State& state) {
  const std::string path = benchPath();
  saveTuneFile(path, *fullTune(), false);
  auto target = std::make_unique<Tune>();
  for (auto _ : state) {
    if (!loadTuneFile(path, *target).ok) state.SkipWithError("the full tune file did not load");
  }
  std::filesystem::remove(path);
}
BENCHMARK(loadFullTuneFile)->Unit(benchmark::kMillisecond);
}  // namespace
