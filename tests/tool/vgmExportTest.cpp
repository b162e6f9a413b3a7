// zavtool render into VGM files: for each test song (and each example tune) a valid file of only
// OPL3 writes, waits and the end mark, as long as the WAV render, with a GD3 tag; the writes the
// chip receives while the program plays, at their moments; the same sound through the chip model
// at 44100 Hz; loops that put the chip back where the loop began; and the failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "audio/vgmFile.h"
#include "tests/support/vgmReader.h"
#include "chip/fmChip.h"
#include "replayer/midiOutput.h"
#include "replayer/replayer.h"
#include "tests/replayer/replayerTestUtil.h"
#include "tool/renderCommand.h"
#include "tune/tuneFile.h"

namespace {
using namespace replayertest;

struct TimedWrite {
  uint64_t frame;
  uint16_t reg;
  uint8_t value;
};

struct ChipLog {
  uint64_t frame = 0;
  std::vector<TimedWrite> writes;
};

void logWrite(void* context, uint16_t reg, uint8_t value) {
  auto& log = *static_cast<ChipLog*>(context);
  log.writes.push_back({log.frame, reg, value});
}

// What the chip receives while the program plays the tune: start-up, the load command, F5 and
// then the callback's steps for each frame, for `frames` frames.
std::vector<TimedWrite> chipWrites(const std::string& tunePath, uint64_t frames) {
  ChipLog log;
  FmChip chip(48000);
  replayer.registerTap = logWrite;
  replayer.registerTapContext = &log;
  midiOutput.reset();
  startUpAudio();
  replayer.startUp(&chip);
  newTune(false);
  replayer.resetForNewTune();
  playerClock.clockEnabled = true;
  replayer.stopAllSound();
  auto loaded = std::make_unique<Tune>();
  EXPECT_TRUE(loadTuneFile(tunePath, *loaded).ok);
  replaceTune(*loaded);
  replayer.resetForNewTune();
  replayer.startSong();
  for (log.frame = 0; log.frame < frames; ++log.frame) {
    playerClock.advanceFrame();
    int16_t frame[2];
    produceFrames(&chip, frame, 1);
  }
  replayer.registerTap = nullptr;
  replayer.registerTapContext = nullptr;
  replayer.chip = nullptr;
  return log.writes;
}

// The writes that change a register, from nothing written (every first write counts).
template <typename Write>
std::vector<Write> changingWrites(const std::vector<Write>& writes) {
  int registers[512];
  std::fill(std::begin(registers), std::end(registers), -1);
  std::vector<Write> kept;
  for (const Write& w : writes) {
    if (registers[w.reg] == w.value) continue;
    registers[w.reg] = w.value;
    kept.push_back(w);
  }
  return kept;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void setNote(Tune& t, int pattern, int line, int channel, PatternItem cell) {
  t.patterns[pattern].at(line, channel) = cell;
}

void twoVoices(Tune& t) {
  setTwoOperatorVoice(t.instrument(1));
  t.instrument(1).operators[0].sustaining = 1;
  t.instrument(1).operators[0].sustain = 12;
  setTwoOperatorVoice(t.instrument(2));
  t.instrument(2).algorithm = 3;  // four operators
  t.instrument(2).panning[0] = 1;
}

// The test songs: each shows a way a song plays, ends or loops.
struct Song {
  const char* name;
  int loops;
  void (*build)(Tune& t);
};

const Song songs[] = {
    {"wrap", 1,
     [](Tune& t) {
       twoVoices(t);
       t.speed = 3;
       setNote(t, 0, 0, 0, item(4, 1, 1));
       setNote(t, 0, 16, 4, item(3, 5, 2, 1, 4));  // a slide up
       setNote(t, 0, 32, 0, item(4, 8, 1, 10, 2));  // a volume slide
       setNote(t, 0, 48, 8, item(5, 12, 1, 12, 30));
     }},
    {"jumpMarkerBack", 2,
     [](Tune& t) {
       twoVoices(t);
       t.speed = 2;
       t.orderList.length = 4;
       t.orderList.entries[0] = 0;
       t.orderList.entries[1] = 1;
       t.orderList.entries[2] = 2;
       t.orderList.entries[3] = jumpMarkerBit | 1;
       setNote(t, 0, 0, 0, item(4, 1, 1));
       setNote(t, 0, 20, 1, item(4, 5, 2));  // held across the loop
       setNote(t, 1, 0, 0, item(4, 3, 1));
       setNote(t, 1, 8, 0, item(4, 8, 0, 3, 6));  // a tone slide
       setNote(t, 1, 30, 2, item(3, 10, 2, 5, 2));
       setNote(t, 2, 4, 0, item(0, 15));  // key off
       setNote(t, 2, 40, 3, item(2, 12, 1, 2, 3));
     }},
    {"stopsByItself", 1,
     [](Tune& t) {
       twoVoices(t);
       setNote(t, 0, 0, 0, item(4, 1, 1));
       setNote(t, 0, 2, 6, item(3, 4, 2));
       setNote(t, 0, 8, 0, effectOnly(15, 0));
     }},
    {"slowTimer", 1,
     [](Tune& t) {
       twoVoices(t);
       t.slowTimer = true;
       t.speed = 1;
       setNote(t, 0, 0, 0, item(4, 1, 1));
       setNote(t, 0, 30, 5, item(4, 6, 2));
     }},
    {"lineJumps", 1,
     [](Tune& t) {
       twoVoices(t);
       t.speed = 2;
       t.orderList.length = 2;
       t.orderList.entries[1] = 1;
       setNote(t, 0, 0, 0, item(4, 1, 1));
       setNote(t, 0, 10, 1, effectOnly(13, 20));  // on to line 20 of the next position
       setNote(t, 1, 20, 0, item(4, 9, 2));
       setNote(t, 1, 40, 1, effectOnly(13, 5));  // back to line 5 of the first
     }},
    {"riffs", 2,
     [](Tune& t) {
       twoVoices(t);
       t.speed = 3;
       ASSERT_TRUE(setLoopingRiffVoice(t.instrument(3)));
       t.trackRiff(0).at(0, 0) = item(4, 1, 1);
       t.trackRiff(0).at(4, 0) = item(4, 5, 1);
       setNote(t, 0, 0, 0, item(4, 1, 3));
       setNote(t, 0, 8, 2, effectOnly(27, 1));  // track riff 0, its first column
     }},
    {"drums", 2,
     [](Tune& t) {
       twoVoices(t);
       t.percussion = true;
       t.speed = 2;
       for (int kind = drumBass; kind <= drumHiHat; ++kind) {
         setTwoOperatorVoice(t.instrument(10 + kind));
         t.instrument(10 + kind).drum = static_cast<uint8_t>(kind);
         setNote(t, 0, 4 * kind, kind % 9, item(3, kind, 10 + kind));
       }
       setNote(t, 0, 30, 7, item(4, 1, 2));  // channel 8 keeps its first pair
       setNote(t, 0, 40, 0, item(3, 6, 10 + drumSnare, effectRetrigger, 1));
       setNote(t, 0, 50, 0, item(0, noteOff));
     }},
    {"oddTempo", 1,
     [](Tune& t) {
       twoVoices(t);
       t.bpm = 46;  // 18 Hz: a tick every 2666 frames, mostly between two 44100 Hz samples
       t.speed = 1;
       setNote(t, 0, 0, 0, item(4, 1, 1));
       setNote(t, 0, 3, 4, item(3, 8, 2, 1, 2));
       setNote(t, 0, 20, 0, effectOnly(15, 0));
     }},
};

class VgmExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id too: test runs of other checkouts may run the same test at the same time.
    directory = std::filesystem::temp_directory_path() /
                ("zavVgm" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "." + std::to_string(getpid()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
  }
  void TearDown() override {
    std::filesystem::remove_all(directory);
    replayer.registerTap = nullptr;
    playerClock.clockEnabled = false;
    resetTune();
  }
  std::string save(const std::string& name, void (*build)(Tune&)) {
    auto t = std::make_unique<Tune>();
    build(*t);
    const std::string path = (directory / name).string();
    EXPECT_TRUE(saveTuneFile(path, *t, false).ok);
    return path;
  }
  int render(const std::string& tunePath, const std::string& outPath, int loops,
             RenderSummary* summary = nullptr, const char* format = "") {
    RenderOptions options;
    options.tunePath = tunePath;
    options.outPath = outPath;
    options.loops = loops;
    options.format = format;
    out.str("");
    err.str("");
    return runRenderCommand(options, out, err, summary);
  }

  // Everything a VGM of the tune must be, against what the program plays.
  void checkExport(const std::string& tunePath, int loops, const std::string& title) {
    const std::string vgmPath = (directory / "out.vgm").string();
    const std::string wavPath = (directory / "out.wav").string();
    RenderSummary vgm, wav;
    ASSERT_EQ(render(tunePath, vgmPath, loops, &vgm), 0) << err.str();
    ASSERT_EQ(render(tunePath, wavPath, loops, &wav), 0) << err.str();
    EXPECT_EQ(vgm.frames, wav.frames);
    EXPECT_EQ(vgm.end, wav.end);
    const std::vector<uint8_t> image = fileBytes(vgmPath);
    const VgmContents contents = readVgm(image.data(), image.size());
    ASSERT_TRUE(contents.ok) << contents.message;  // only OPL3 writes, waits and the end mark
    EXPECT_EQ(contents.version, 0x151u);
    EXPECT_EQ(contents.ymf262Clock, 14318180u);
    EXPECT_EQ(contents.totalSamples, vgmSampleOfFrame(wav.frames));
    EXPECT_EQ(contents.streamSamples, contents.totalSamples);
    ASSERT_TRUE(contents.hasTags);
    EXPECT_EQ(contents.tags.title, title);
    EXPECT_EQ(contents.tags.system, "OPL3");
    EXPECT_EQ(contents.writes.front().reg, 0x105);  // the OPL3 mode before the second bank

    // The writes the chip receives, in order, each at the sample nearest its moment. The loop
    // start's writes change nothing on the way through and drop out here.
    std::vector<TimedWrite> expected = {{0, 0x105, 0x01}};
    for (const TimedWrite& w : chipWrites(tunePath, wav.frames)) expected.push_back(w);
    expected = changingWrites(expected);
    const std::vector<VgmRegisterWrite> actual = changingWrites(contents.writes);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      ASSERT_EQ(actual[i].reg, expected[i].reg) << "write " << i;
      ASSERT_EQ(actual[i].value, expected[i].value) << "write " << i;
      const int64_t error = static_cast<int64_t>(actual[i].sample * 160) -
                            static_cast<int64_t>(expected[i].frame * 147);
      ASSERT_LE(std::abs(error), 80) << "write " << i << " (1/160 sample)";
    }

    // Through the chip model at 44100 Hz: the VGM, and the program's writes each at the first
    // sample at or after its moment. Where every write falls on a sample the frames are the same;
    // otherwise they agree up to the first write that had to move.
    FmChip fromVgm(44100), fromProgram(44100);
    std::vector<int16_t> vgmFrames, programFrames;
    replayVgm(contents, fromVgm, vgmFrames);
    size_t next = 0;
    uint64_t firstMoved = contents.totalSamples;
    for (uint64_t sample = 0; sample < contents.totalSamples; ++sample) {
      for (; next < expected.size() && (expected[next].frame * 147 + 159) / 160 <= sample; ++next) {
        // Rounded to the nearest sample, a write may also come one sample early in the VGM.
        if (expected[next].frame * 147 % 160 != 0) {
          firstMoved = std::min(firstMoved, vgmSampleOfFrame(expected[next].frame));
        }
        fromProgram.writeRegister(expected[next].reg, expected[next].value);
      }
      int16_t left, right;
      fromProgram.sample(left, right);
      programFrames.push_back(left);
      programFrames.push_back(right);
    }
    ASSERT_EQ(vgmFrames.size(), programFrames.size());
    bool sounds = false;
    for (uint64_t i = 0; i < 2 * firstMoved; ++i) {
      ASSERT_EQ(vgmFrames[i], programFrames[i]) << "sample " << i / 2;
      sounds = sounds || vgmFrames[i] != 0;
    }
    EXPECT_TRUE(sounds || firstMoved < contents.totalSamples / 4);

    // A file that loops puts the chip back where the loop began: a player that jumps back from
    // the end meets the same registers at every sample of the loop.
    EXPECT_EQ(contents.loopOffset != 0, wav.end == RenderSummary::End::loopsDone);
    if (contents.loopOffset != 0) {
      EXPECT_EQ(contents.loopSamples, vgm.vgmLoopSamples);
      EXPECT_GT(contents.loopSamples, 0u);
      std::array<int, 512> first{}, again{};
      for (const VgmRegisterWrite& w : contents.writes) again[w.reg] = w.value;
      for (size_t i = 0; i < contents.loopWrite; ++i) first[contents.writes[i].reg] = contents.writes[i].value;
      for (size_t i = contents.loopWrite; i < contents.writes.size(); ++i) {
        first[contents.writes[i].reg] = again[contents.writes[i].reg] = contents.writes[i].value;
        const bool sampleDone = i + 1 == contents.writes.size() ||
                                contents.writes[i + 1].sample != contents.writes[i].sample;
        if (sampleDone) {
          ASSERT_EQ(first, again) << "loop write " << i;
        }
      }
    }
  }

  std::filesystem::path directory;
  std::ostringstream out, err;
};

TEST_F(VgmExportTest, EachTestSongExportsWhatThePlayerPlays) {
  for (const Song& song : songs) {
    SCOPED_TRACE(song.name);
    checkExport(save(std::string(song.name) + ".zav", song.build), song.loops, song.name);
  }
}

TEST_F(VgmExportTest, EachExampleTuneExportsWhatThePlayerPlays) {
  const std::filesystem::path examples = std::filesystem::path(ZAV_SOURCE_DIR) / "examples";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".zav") continue;
    SCOPED_TRACE(entry.path().string());
    // Each demo's title is the first line of its description.
    auto demo = std::make_unique<Tune>();
    ASSERT_TRUE(loadTuneFile(entry.path().string(), *demo).ok);
    const std::string firstLine(demo->description[0].begin(), demo->description[0].end());
    checkExport(entry.path().string(), 1, firstLine.substr(0, firstLine.find_last_not_of(' ') + 1));
    ++count;
  }
  if (count == 0) GTEST_SKIP() << "no example tunes";
}

TEST_F(VgmExportTest, TheDrumsKeysReachTheFile) {
  const std::string vgmPath = (directory / "drums.vgm").string();
  const Song* drums = std::find_if(std::begin(songs), std::end(songs),
                                   [](const Song& song) { return song.name == std::string("drums"); });
  ASSERT_NE(drums, std::end(songs));
  ASSERT_EQ(render(save("drums.zav", drums->build), vgmPath, 1), 0) << err.str();
  const std::vector<uint8_t> image = fileBytes(vgmPath);
  const VgmContents contents = readVgm(image.data(), image.size());
  ASSERT_TRUE(contents.ok) << contents.message;
  // The mode switched on and each of the five keys struck, in the first bank's 0xBD.
  uint8_t keys = 0;
  bool modeOn = false;
  for (const VgmRegisterWrite& w : contents.writes) {
    if (w.reg != 0xBD) continue;
    modeOn |= (w.value & 0x20) != 0;
    keys |= w.value & 0x1F;
  }
  EXPECT_TRUE(modeOn);
  EXPECT_EQ(keys, 0x1F);
}

TEST_F(VgmExportTest, TheLoopStartsWhereTheLastPassBegan) {
  // Order 0, 1, 2, back to 1 at speed 2 and 50 Hz: the first line sounds on tick 1, a line every
  // 2 ticks of 960 frames. Two passes: 0 1 2 | 1 2, ending where the third would begin.
  const std::string tunePath = save("jump.zav", songs[1].build);
  RenderSummary summary;
  ASSERT_EQ(render(tunePath, (directory / "jump.vgm").string(), 2, &summary), 0) << err.str();
  const auto lineFrame = [](int line) { return uint64_t(1 + 2 * line) * 960; };
  EXPECT_EQ(summary.frames, lineFrame(5 * 64));
  EXPECT_EQ(summary.vgmSamples, vgmSampleOfFrame(lineFrame(5 * 64)));
  EXPECT_EQ(summary.vgmLoopSamples, vgmSampleOfFrame(lineFrame(5 * 64)) - vgmSampleOfFrame(lineFrame(3 * 64)));
  EXPECT_NE(out.str().find("loops over the last 0:05.120"), std::string::npos) << out.str();

  // One pass: back to the first time position 1 played. A D effect's target line counts: the
  // line-jump song goes back to line 5 of the first pattern, first played on tick 1 + 2 * 5.
  ASSERT_EQ(render(tunePath, (directory / "jump.vgm").string(), 1, &summary), 0) << err.str();
  EXPECT_EQ(summary.vgmLoopSamples, vgmSampleOfFrame(lineFrame(3 * 64)) - vgmSampleOfFrame(lineFrame(64)));
  const std::string jumps = save("jumps.zav", songs[4].build);
  ASSERT_EQ(render(jumps, (directory / "jumps.vgm").string(), 1, &summary), 0) << err.str();
  // Lines 0-10, then 20-40 of the next position: 32 lines, then line 5 again.
  EXPECT_EQ(summary.frames, lineFrame(32));
  EXPECT_EQ(summary.vgmLoopSamples, vgmSampleOfFrame(lineFrame(32)) - vgmSampleOfFrame(lineFrame(5)));

  // A song that stops by itself, or is cut by --seconds, does not loop.
  RenderOptions capped;
  capped.tunePath = tunePath;
  capped.outPath = (directory / "capped.vgm").string();
  capped.seconds = 1.5;
  ASSERT_EQ(runRenderCommand(capped, out, err, &summary), 0) << err.str();
  EXPECT_EQ(summary.end, RenderSummary::End::secondsCap);
  EXPECT_EQ(summary.vgmSamples, 66150u);
  EXPECT_EQ(summary.vgmLoopSamples, 0u);
}

TEST_F(VgmExportTest, TagsComeFromTheNameAndTheDescription) {
  auto t = std::make_unique<Tune>();
  songs[2].build(*t);
  const std::string lines[] = {"Night Drive", "by Ann Example", "Game: Road Fighter", "",
                               "A tune for a test."};
  for (size_t i = 0; i < std::size(lines); ++i) {
    std::copy(lines[i].begin(), lines[i].end(), t->description[i].begin());
  }
  const std::string tunePath = (directory / "night drive.zav").string();
  ASSERT_TRUE(saveTuneFile(tunePath, *t, false).ok);
  ASSERT_EQ(render(tunePath, (directory / "night.vgm").string(), 1), 0) << err.str();
  std::vector<uint8_t> image = fileBytes((directory / "night.vgm").string());
  VgmContents contents = readVgm(image.data(), image.size());
  ASSERT_TRUE(contents.ok) << contents.message;
  EXPECT_EQ(contents.tags.title, "Night Drive");  // the first description line
  EXPECT_EQ(contents.tags.author, "Ann Example");
  EXPECT_EQ(contents.tags.game, "Road Fighter");
  EXPECT_EQ(contents.tags.notes,
            "Night Drive\nby Ann Example\nGame: Road Fighter\n\nA tune for a test.");

  RenderOptions titled;
  titled.tunePath = tunePath;
  titled.outPath = (directory / "titled.bin").string();
  titled.format = "vgm";  // not by the name
  titled.title = "Given title";
  ASSERT_EQ(runRenderCommand(titled, out, err), 0) << err.str();
  image = fileBytes(titled.outPath);
  contents = readVgm(image.data(), image.size());
  ASSERT_TRUE(contents.ok) << contents.message;
  EXPECT_EQ(contents.tags.title, "Given title");
  struct FormatCase {
    const char* outPath;
    const char* format;
    RenderFormat expected;
  };
  const FormatCase formats[] = {{"a.VGM", "", RenderFormat::vgm},
                                {"a.vgm", "wav", RenderFormat::wav},
                                {"vgm", "", RenderFormat::wav},
                                {"a.wav", "", RenderFormat::wav}};
  for (const FormatCase& c : formats) {
    RenderOptions options;
    options.outPath = c.outPath;
    options.format = c.format;
    EXPECT_EQ(renderFormat(options), c.expected) << c.outPath << " " << c.format;
  }
}

TEST_F(VgmExportTest, MidiInstrumentsAreLeftOutWithOneNotice) {
  const std::string tunePath = save("midi.zav", [](Tune& t) {
    twoVoices(t);
    t.instrument(5).algorithm = midiAlgorithm;
    t.instrument(9).algorithm = midiAlgorithm;
    t.instrument(7).algorithm = midiAlgorithm;  // named by no cell
    setNote(t, 0, 0, 0, item(4, 1, 1));
    setNote(t, 0, 0, 1, item(4, 5, 5));
    setNote(t, 0, 4, 2, item(4, 5, 9));
    setNote(t, 0, 8, 0, effectOnly(15, 0));
  });
  ASSERT_EQ(render(tunePath, (directory / "midi.vgm").string(), 1), 0) << err.str();
  EXPECT_EQ(err.str(),
            "zavtool render: MIDI instruments 5, 9 left out: a VGM holds only what the OPL3 "
            "plays\n");
  const std::vector<uint8_t> image = fileBytes((directory / "midi.vgm").string());
  EXPECT_TRUE(readVgm(image.data(), image.size()).ok);
}

TEST_F(VgmExportTest, FailuresSayWhyAndLeaveNoFile) {
  const std::string vgmPath = (directory / "never.vgm").string();
  EXPECT_EQ(render((directory / "missing.zav").string(), vgmPath, 1), 1);
  EXPECT_EQ(err.str(), "** ERROR: File not found or file error! ** (" +
                           (directory / "missing.zav").string() + ": No such file or directory)\n");
  { std::ofstream((directory / "bad.zav").string()) << "ZAV by VOLKARA!!\x7f garbage"; }
  EXPECT_EQ(render((directory / "bad.zav").string(), vgmPath, 1), 1);
  EXPECT_NE(err.str().find("** ERROR"), std::string::npos);
  const std::string tunePath = save("ok.zav", songs[2].build);
  EXPECT_EQ(render(tunePath, (directory / "no" / "dir.vgm").string(), 1), 1);
  EXPECT_NE(err.str().find("** ERROR: Could not write file! **"), std::string::npos);
  EXPECT_EQ(render(tunePath, tunePath, 1, nullptr, "vgm"), 1);  // never over the tune itself
  RenderOptions boosted;
  boosted.tunePath = tunePath;
  boosted.outPath = vgmPath;
  boosted.bassBoost = true;
  EXPECT_EQ(runRenderCommand(boosted, out, err), 1);
  EXPECT_FALSE(std::filesystem::exists(vgmPath));
  EXPECT_EQ(fileBytes(tunePath)[0], 'Z');
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 2);
}

}  // namespace
