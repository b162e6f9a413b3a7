// zavtool render: lengths by the song's own end, by loops and by the cap, the written frames
// against the audio callback, per-channel files, and errors that leave nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "chip/fmChip.h"
#include "replayer/replayer.h"
#include "tests/replayer/replayerTestUtil.h"
#include "tool/renderCommand.h"
#include "tune/tuneFile.h"

namespace {
using namespace replayertest;

RenderOptions renderOptions(const std::string& tunePath, const std::string& wavPath, int loops = 1,
                            bool bassBoost = false, bool perChannel = false) {
  RenderOptions options;
  options.tunePath = tunePath;
  options.outPath = wavPath;
  options.loops = loops;
  options.bassBoost = bassBoost;
  options.perChannel = perChannel;
  return options;
}

class RenderCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = std::filesystem::temp_directory_path() /
                ("zavRender" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    source = std::make_unique<Tune>();
    setTwoOperatorVoice(source->instrument(1));
    source->instrument(1).operators[0].sustaining = 1;
    source->instrument(1).operators[0].sustain = 12;
  }
  void TearDown() override {
    std::filesystem::remove_all(directory);
    playerClock.clockEnabled = false;
    resetTune();
  }
  std::string save(const char* name, bool legacy = false) {
    const std::string path = (directory / name).string();
    EXPECT_TRUE(saveTuneFile(path, *source, legacy).ok);
    return path;
  }
  int render(RenderOptions options, RenderSummary* summary = nullptr) {
    out.str("");
    err.str("");
    return runRenderCommand(options, out, err, summary);
  }
  static std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  }
  // Renders the tune saved as name.zav to name.wav, then again with per-channel files: the mix
  // the same both times, each channel's file as long as the mix and silent exactly where
  // silentChannel says.
  void expectPerChannelFilesAddUp(const std::string& name,
                                  const std::function<bool(int)>& silentChannel) {
    const std::string tunePath = save((name + ".zav").c_str());
    const std::string wavPath = (directory / (name + ".wav")).string();
    RenderSummary whole, split;
    ASSERT_EQ(render(renderOptions(tunePath, wavPath), &whole), 0) << err.str();
    const auto wholeBytes = fileBytes(wavPath);
    ASSERT_EQ(render(renderOptions(tunePath, wavPath, 1, false, true), &split), 0) << err.str();
    EXPECT_EQ(split.frames, whole.frames);
    EXPECT_EQ(fileBytes(wavPath), wholeBytes);  // the mix itself does not change
    const auto sample = [](const std::vector<uint8_t>& b, size_t i) {
      return static_cast<int16_t>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
    };
    std::vector<int> sum((wholeBytes.size() - 44) / 2);
    for (int n = 0; n < replayChannelCount; ++n) {
      const auto bytes = fileBytes(channelOutputPath(wavPath, n));
      ASSERT_EQ(bytes.size(), wholeBytes.size()) << n;
      const bool silent =
          std::all_of(bytes.begin() + 44, bytes.end(), [](uint8_t b) { return b == 0; });
      EXPECT_EQ(silent, silentChannel(n)) << n;
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += sample(bytes, i);
    }
    // The voices add up to the mix, but for the rounding of each file's scaling.
    for (size_t i = 0; i < sum.size(); ++i) ASSERT_NEAR(sum[i], sample(wholeBytes, i), 3) << i;
  }
  std::filesystem::path directory;
  std::unique_ptr<Tune> source;
  std::ostringstream out, err;
};

TEST_F(RenderCommandTest, LoopingSongEndsWhereTheNextPassWouldStart) {
  source->patterns[0].at(0, 0) = item(4, 1, 1);
  source->patterns[0].at(32, 3) = item(3, 5, 1);
  const std::string tunePath = save("loop.zav");
  const std::string wavPath = (directory / "loop.wav").string();
  RenderSummary summary;
  ASSERT_EQ(render(renderOptions(tunePath, wavPath), &summary), 0) << err.str();
  // Lines every 6 ticks of 960 frames, the first on tick 5; the pass ends at line 64's tick.
  const uint64_t expected = (6 * 64 + 5) * 960;
  EXPECT_EQ(summary.frames, expected);
  EXPECT_EQ(summary.end, RenderSummary::End::loopsDone);
  const auto bytes = fileBytes(wavPath);
  ASSERT_EQ(bytes.size(), 44 + expected * 4);
  EXPECT_EQ(u32(bytes, 40), expected * 4);
  EXPECT_EQ(u32(bytes, 4), expected * 4 + 36);
  EXPECT_GT(summary.peak, 1000);
  EXPECT_NE(out.str().find("373440 frames"), std::string::npos) << out.str();

  // Two passes, and the legacy form plays the same.
  source->speed = 3;
  ASSERT_EQ(render(renderOptions(save("loop.zav", true), wavPath, 2), &summary), 0) << err.str();
  EXPECT_EQ(summary.frames, uint64_t{3 * 128 + 2} * 960);
}

TEST_F(RenderCommandTest, FramesAreWhatTheCallbackHandsTheDevice) {
  source->patterns[0].at(0, 0) = item(4, 1, 1, 1, 3);
  source->patterns[0].at(2, 4) = item(5, 8, 1);
  source->patterns[0].at(4, 0) = effectOnly(15, 0);  // the song stops by itself on line 4
  source->bpm = 150;
  const std::string tunePath = save("short.zav");
  const std::string wavPath = (directory / "short.wav").string();
  RenderSummary summary;
  ASSERT_EQ(render(renderOptions(tunePath, wavPath, 1, true), &summary), 0) << err.str();
  EXPECT_EQ(summary.end, RenderSummary::End::songStopped);
  const int period = 48000 / 60;
  EXPECT_EQ(summary.frames, uint64_t(6 * 5 - 1) * period);

  // The same through the program's own path: start-up, load, F5, callback blocks of 1024.
  FmChip chip(48000);
  midiOutput.reset();
  startUpAudio();
  replayer.startUp(&chip);
  resetTune();
  playerClock.clockEnabled = true;
  outputStage.bassBoostOn = true;
  replayer.stopAllSound();
  auto loaded = std::make_unique<Tune>();
  ASSERT_TRUE(loadTuneFile(tunePath, *loaded).ok);
  replaceTune(*loaded);
  replayer.resetForNewTune();
  replayer.startSong();
  std::vector<int16_t> device;
  std::vector<int16_t> block(2 * 1024);
  while (device.size() < summary.frames * 2) {
    audioCallback(block.data(), 1024);
    device.insert(device.end(), block.begin(), block.end());
  }
  const auto bytes = fileBytes(wavPath);
  for (size_t i = 0; i < summary.frames * 2; ++i) {
    const auto value = static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
    ASSERT_EQ(value, device[i]) << "sample " << i;
  }
  outputStage.bassBoostOn = false;
  replayer.chip = nullptr;
}

TEST_F(RenderCommandTest, SecondsCapTheLength) {
  source->patterns[0].at(0, 0) = item(4, 1, 1);
  RenderSummary summary;
  RenderOptions options = renderOptions(save("cap.zav"), (directory / "cap.wav").string());
  options.seconds = 0.5;
  ASSERT_EQ(render(options, &summary), 0) << err.str();
  EXPECT_EQ(summary.frames, 24000u);
  EXPECT_EQ(summary.end, RenderSummary::End::secondsCap);
}

TEST_F(RenderCommandTest, PerChannelFilesHoldOnlyTheirChannelAndTheSongPlaysTheSame) {
  source->patterns[0].at(0, 2) = item(4, 1, 1);
  source->patterns[0].at(8, 7) = item(2, 6, 1, 1, 4);
  source->patterns[0].at(16, 2) = effectOnly(15, 0);
  expectPerChannelFilesAddUp("split", [](int n) { return n != 2 && n != 7; });
  EXPECT_EQ(channelOutputPath("/a/b/song.wav", 0), "/a/b/song.ch1.wav");
}

// Drums struck from channels 1 and 3 are heard in the files of channels 7-9, where the chip plays
// them, and the files still add up to the mix: the hi-hat and the top cymbal, which sound through
// each other's operators, included.
TEST_F(RenderCommandTest, PerChannelFilesHoldTheDrumsInChannelsSevenToNine) {
  source->percussion = true;
  const DrumKind kinds[] = {drumBass, drumSnare, drumHiHat, drumTom, drumCymbal};
  for (int k = 0; k < 5; ++k) {
    Instrument& drum = source->instrument(2 + k);
    setTwoOperatorVoice(drum);
    drum.drum = kinds[k];
    source->patterns[0].at(2 * k, k % 2 == 0 ? 0 : 2) = item(4, 1 + k, 2 + k);
  }
  source->patterns[0].at(12, 0) = item(4, 6, 5);  // the hi-hat again, the cymbal ringing
  source->patterns[0].at(24, 0) = effectOnly(15, 0);
  expectPerChannelFilesAddUp("drums", [](int n) { return n < 6; });
}

// A stream that runs an action the first time the render writes to it: its progress bar is the
// one moment in the middle of a render a test can reach.
class HookedStream : public std::stringbuf {
 public:
  explicit HookedStream(std::function<void()> action) : action_(std::move(action)) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (action_) std::exchange(action_, nullptr)();
    return std::stringbuf::xsputn(text, count);
  }
  int_type overflow(int_type c) override {
    if (action_) std::exchange(action_, nullptr)();
    return std::stringbuf::overflow(c);
  }

 private:
  std::function<void()> action_;
};

// Per-channel files replace their targets only when all of them are written, OUT last: when a
// rename fails, OUT still is the last render's.
TEST_F(RenderCommandTest, PerChannelFilesReplaceOutLast) {
  source->patterns[0].at(0, 0) = item(4, 1, 1);
  const std::string tunePath = save("set.zav");
  const std::string wavPath = (directory / "set.wav").string();
  { std::ofstream(wavPath) << "old render"; }
  RenderOptions options = renderOptions(tunePath, wavPath, 1, false, true);
  options.seconds = 1;
  options.progress = true;
  // A folder appears where channel 1's file goes after the files were opened.
  HookedStream hooked(
      [&] { std::filesystem::create_directories(channelOutputPath(wavPath, 0) + "/taken"); });
  std::ostream progress(&hooked);
  EXPECT_EQ(runRenderCommand(options, out, progress), 1);
  EXPECT_NE(
      hooked.str().find("** ERROR: Could not write file! ** (" + channelOutputPath(wavPath, 0)),
      std::string::npos)
      << hooked.str();
  const std::vector<uint8_t> kept = fileBytes(wavPath);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old render");
}

// The speed in the summary is that of the render's own work: time the process spends waiting
// (here, on its progress output) is not rendering.
TEST_F(RenderCommandTest, SpeedIsMeasuredInProcessorTime) {
  source->patterns[0].at(0, 0) = item(4, 1, 1);
  source->patterns[0].at(8, 0) = effectOnly(15, 0);  // the song stops long before the cap
  RenderOptions options = renderOptions(save("stall.zav"), (directory / "stall.wav").string());
  options.seconds = 60;
  options.progress = true;
  HookedStream hooked([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
  std::ostream progress(&hooked);
  ASSERT_EQ(runRenderCommand(options, out, progress), 0) << hooked.str();
  const std::string line = out.str();
  const size_t at = line.find("rendered in ");
  ASSERT_NE(at, std::string::npos) << line;
  EXPECT_LT(std::stod(line.substr(at + 12)), 0.3) << line;
}

TEST_F(RenderCommandTest, ErrorsGiveTheLoaderMessageAndLeaveNoFile) {
  const std::string wavPath = (directory / "never.wav").string();
  EXPECT_EQ(render(renderOptions((directory / "missing.zav").string(), wavPath)), 1);
  EXPECT_EQ(err.str(), "** ERROR: File not found or file error! ** (" +
                          (directory / "missing.zav").string() + ": No such file or directory)\n");
  { std::ofstream((directory / "bad.zav").string()) << "ZAV by VOLKARA!!\x7f garbage"; }
  EXPECT_EQ(render(renderOptions((directory / "bad.zav").string(), wavPath)), 1);
  EXPECT_NE(err.str().find("** ERROR"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(wavPath));
  const std::string tunePath = save("ok.zav");
  EXPECT_EQ(render(renderOptions(tunePath, (directory / "no" / "such" / "dir.wav").string())), 1);
  EXPECT_NE(err.str().find("** ERROR: Could not write file! **"), std::string::npos);
  EXPECT_EQ(render(renderOptions(tunePath, tunePath)), 1);  // never over the tune itself
  EXPECT_EQ(fileBytes(tunePath).size() > 44 && fileBytes(tunePath)[0] == 'Z', true);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 2);
}
}  // namespace
