// H vibrato, J arpeggio, K note cut, Q retrigger and S note delay, tick by tick on the chip's
// registers: from a pattern, a track riff and an instrument riff alike, their edge cases, and the
// old tunes in which those numbers stay inert.
#include <gtest/gtest.h>

#include "replayer/replayer.h"
#include "tests/replayer/replayerTestUtil.h"
#include "tests/tool/soundCheck.h"
#include "tune/tuneFile.h"

namespace {
using namespace replayertest;
using TimedEffectsTest = ReplayerTest;

enum class Source { pattern, trackRiff, instrumentRiff };
const char* sourceName(Source source) {
  return source == Source::pattern     ? "pattern"
         : source == Source::trackRiff ? "track riff"
                                       : "instrument riff";
}

// Channel 0's chip channel B (0x003) at the end of each tick: "F-number/block" and the key bit,
// "on", "off", or "re" when a sounding key went off and on again within the tick.
struct TickWatch {
  bool keyOnBefore = false;
  bool keyWentOff = false;
  bool keyOnAfterOff = false;
};
TickWatch watch;
void watchKey(void*, uint16_t reg, uint8_t value) {
  if (reg != 0xB3) return;
  if ((value & 0x20) == 0) watch.keyWentOff = true;
  if ((value & 0x20) != 0 && watch.keyWentOff) watch.keyOnAfterOff = true;
}

std::string channelState(bool retriggered) {
  const uint8_t* shadow = replayer.registerShadow;
  const int frequency = shadow[0xA3] | (shadow[0xB3] & 3) << 8;
  const int block = (shadow[0xB3] >> 2) & 7;
  const bool key = (shadow[0xB3] & 0x20) != 0;
  return std::to_string(frequency) + "/" + std::to_string(block) +
         (retriggered ? " re"
          : key       ? " on"
                      : " off");
}

// The ticks of the line that holds the cells, from the tick it is triggered on, and after it.
std::vector<std::string> watchTicks(int ticks) {
  std::vector<std::string> states;
  replayer.registerTap = watchKey;
  for (int t = 0; t < ticks; ++t) {
    watch = TickWatch{};
    watch.keyOnBefore = (replayer.registerShadow[0xB3] & 0x20) != 0;
    replayer.tick();
    states.push_back(channelState(watch.keyOnBefore && watch.keyOnAfterOff));
  }
  replayer.registerTap = recordWrite;
  return states;
}

// Lines 0, 1, ... of channel 0 as the source plays them, at the given speed; returns the channel's
// state on every tick from line 0's first.
std::vector<std::string> playLines(Source source, int speed, const std::vector<PatternItem>& lines,
                                   int ticks) {
  tune.speed = static_cast<uint8_t>(speed);
  setTwoOperatorVoice(tune.instrument(1));
  Grid* grid = &tune.patterns[0];
  if (source == Source::trackRiff) {
    grid = tune.blocks[firstTrackRiffBlock];
    tune.patterns[0].at(0, 0) = effectOnly(27, 1);  // R01: riff R0, column 1, from this tick
  } else if (source == Source::instrumentRiff) {
    Instrument& owner = tune.instrument(2);
    EXPECT_TRUE(setRiffVoice(owner, speed));
    grid = owner.riff.get();
    // C-4 transposes nothing: the riff plays its own notes, with the cells' effects.
    tune.patterns[0].at(0, 0) = item(3, 12, 2);
  }
  for (size_t line = 0; line < lines.size(); ++line) {
    PatternItem cell = lines[line];
    // The riff's notes play the riff's instrument.
    if (source == Source::instrumentRiff && cell.instrument == 1) cell.instrument = 0;
    grid->at(static_cast<int>(line), 0) = cell;
  }
  replayer.startPattern();
  // The first line sounds on the speed-th tick.
  for (int t = 0; t + 1 < speed; ++t) replayer.tick();
  return watchTicks(ticks);
}

using States = std::vector<std::string>;

struct TimedCase {
  const char* name;
  int speed;
  std::vector<PatternItem> lines;
  States expected;
};

// A-4 is F-number 577 in block 4; its octave above starts at 363 (C#) in block 5.
const PatternItem a4 = item(4, 9, 1);

std::vector<TimedCase> timedCases() {
  auto with = [](PatternItem cell, int effect, int param) {
    cell.effect = static_cast<uint8_t>(effect);
    cell.param = static_cast<uint8_t>(param);
    return cell;
  };
  const PatternItem none{};
  return {
      // Speed 4 steps a 32-step sine a tick, depth 9 swings 30 steps: 0, +21, +30, +21, 0, -21;
      // the line after it brings the note back.
      {"H49",
       6,
       {with(a4, 17, 49), none},
       {"577/4 on", "598/4 on", "607/4 on", "598/4 on", "577/4 on", "556/4 on", "577/4 on",
        "577/4 on"}},
      // H00 goes on with the last speed and depth, where the waveform stood.
      {"H21 then H00",
       3,
       {with(a4, 17, 21), effectOnly(17, 0), none},
       {"577/4 on", "578/4 on", "579/4 on", "580/4 on", "580/4 on", "580/4 on", "577/4 on"}},
      // H80 keeps the depth of the H before it, at a new speed.
      {"H12 then H80",
       2,
       {with(a4, 17, 12), effectOnly(17, 80)},
       {"577/4 on", "578/4 on", "579/4 on", "583/4 on"}},
      // The note, four semitones up, seven up, again; back to the note after the line.
      {"J47",
       6,
       {with(a4, 19, 47), none},
       {"577/4 on", "363/5 on", "432/5 on", "577/4 on", "363/5 on", "432/5 on", "577/4 on"}},
      // J00 repeats the last pair; a 0 digit stays on the note on its tick.
      {"J37 then J00",
       3,
       {with(a4, 19, 37), effectOnly(19, 0), effectOnly(19, 30), none},
       {"577/4 on", "686/4 on", "432/5 on", "577/4 on", "686/4 on", "432/5 on", "577/4 on",
        "686/4 on", "577/4 on", "577/4 on"}},
      // A-7 + 4 would pass the top of block 7: the chord note plays an octave lower.
      {"J47 at the top", 3, {with(item(7, 9, 1), 19, 47)}, {"577/7 on", "363/7 on", "432/7 on"}},
      {"K02",
       6,
       {with(a4, 20, 2), none},
       {"577/4 on", "577/4 on", "577/4 off", "577/4 off", "577/4 off", "577/4 off", "577/4 off"}},
      {"K00 cuts at once", 3, {with(a4, 20, 0)}, {"577/4 off", "577/4 off", "577/4 off"}},
      // Past the line's last tick: no cut, and the next line does not carry it on.
      {"K06 at speed 6",
       6,
       {with(a4, 20, 6), none},
       {"577/4 on", "577/4 on", "577/4 on", "577/4 on", "577/4 on", "577/4 on", "577/4 on",
        "577/4 on"}},
      {"Q02",
       6,
       {with(a4, 26, 2), none},
       {"577/4 on", "577/4 on", "577/4 re", "577/4 on", "577/4 re", "577/4 on", "577/4 on",
        "577/4 on"}},
      {"Q00 does nothing", 3, {with(a4, 26, 0)}, {"577/4 on", "577/4 on", "577/4 on"}},
      // Q on a line after a key off: nothing to strike.
      {"Q01 after OFF",
       2,
       {a4, item(0, noteOff), effectOnly(26, 1)},
       {"577/4 on", "577/4 on", "577/4 off", "577/4 off", "577/4 off", "577/4 off"}},
      // The note and its instrument start on tick 2 of the line.
      {"S02",
       6,
       {with(a4, 28, 2), none},
       {"0/0 off", "0/0 off", "577/4 on", "577/4 on", "577/4 on", "577/4 on", "577/4 on"}},
      {"S06 at speed 6",
       6,
       {with(a4, 28, 6), none},
       {"0/0 off", "0/0 off", "0/0 off", "0/0 off", "0/0 off", "0/0 off", "0/0 off"}},
      {"S00 plays at once", 2, {with(a4, 28, 0)}, {"577/4 on", "577/4 on"}},
      // A delayed key off.
      {"S01 key off",
       2,
       {a4, with(item(0, noteOff), 28, 1)},
       {"577/4 on", "577/4 on", "577/4 on", "577/4 off"}},
  };
}

TEST_F(TimedEffectsTest, EachEffectTickByTickFromEverySource) {
  for (const TimedCase& c : timedCases()) {
    for (Source source : {Source::pattern, Source::trackRiff, Source::instrumentRiff}) {
      SCOPED_TRACE(std::string(c.name) + " at speed " + std::to_string(c.speed) + " from the " +
                   sourceName(source));
      resetTune();
      replayer.startUp(nullptr);
      EXPECT_EQ(playLines(source, c.speed, c.lines, static_cast<int>(c.expected.size())),
                c.expected);
      replayer.stopAllSound();
    }
  }
}

// The register writes of a tune over a number of ticks.
std::string songLog(int ticks) {
  replayer.startUp(nullptr);
  replayer.registerTap = recordWrite;
  replayer.startPattern();
  return tickLog(ticks);
}

TEST_F(TimedEffectsTest, InOldTunesTheNumbersStayInertOnEveryPath) {
  // Each new effect on a note, on an empty line, in a track riff and in an instrument riff: with
  // the tune's flag off the chip hears exactly what it hears without the effects.
  auto build = [](bool withEffects) {
    resetTune();
    setTwoOperatorVoice(tune.instrument(1));
    Instrument& owner = tune.instrument(2);
    ASSERT_TRUE(setRiffVoice(owner, 2));
    const int effects[] = {17, 19, 20, 26, 28};
    for (int k = 0; k < 5; ++k) {
      const int effect = withEffects ? effects[k] : 0;
      tune.patterns[0].at(4 * k, 0) = item(4, 9, 1, effect, 12);
      tune.patterns[0].at(4 * k + 1, 0) = item(0, 0, 0, effect, 23);
      tune.patterns[0].at(4 * k, 1) = item(4, 1 + k, 2, effect, 1);
      tune.trackRiffs[0].at(k, 0) = item(5, 2 + k, 0, effect, 2);
      owner.riff->at(k, 0) = item(3, 12, 0, effect, 1);
      owner.riff->at(k, 3) = item(0, 0, 0, effect, 1);
    }
    tune.patterns[0].at(0, 2) = effectOnly(27, 1);
    tune.speed = 3;
    tune.extendedEffects = false;
  };
  build(false);
  const std::string plain = songLog(80);
  build(true);
  EXPECT_EQ(songLog(80), plain);
  // With the flag on the same cells do play.
  build(true);
  tune.extendedEffects = true;
  EXPECT_NE(songLog(80), plain);
}

TEST_F(TimedEffectsTest, VibratoSwingsAroundAToneSlideAndLeavesItsTarget) {
  // An instrument riff with H on every line gives the voice its vibrato; the pattern glides from
  // A-4 to C#5 (363 in block 5) by 20 a tick underneath it.
  tune.speed = 4;
  Instrument& voice = tune.instrument(2);
  ASSERT_TRUE(setRiffVoice(voice, 1));
  voice.riff->at(0, 0) = item(3, 12, 0, 17, 49);
  for (int line = 1; line < 16; ++line) voice.riff->at(line, 0) = effectOnly(17, 0);
  tune.patterns[0].at(0, 0) = item(4, 9, 2);
  tune.patterns[0].at(1, 0) = item(5, 1, 0, 3, 20);
  tune.patterns[0].at(2, 0) = effectOnly(3, 0);
  tune.patterns[0].at(3, 0) = effectOnly(3, 0);
  replayer.startPattern();
  for (int t = 0; t < 3; ++t) replayer.tick();
  // Vibrato 0, +21, +30, +21, 0, -21, -30, -21, 0, +21, +30, +21, 0 around the note, then around
  // the glide of 597, 617, 637, 657, 677, 353 (block 5) and 363, where it stops.
  EXPECT_EQ(watchTicks(13), (States{"577/4 on", "598/4 on", "607/4 on", "598/4 on", "597/4 on",
                                    "596/4 on", "607/4 on", "636/4 on", "677/4 on", "374/5 on",
                                    "393/5 on", "384/5 on", "363/5 on"}));
  // The riff's vibrato ends after its line 15: the pitch is the glide's target.
  for (int t = 0; t < 4; ++t) replayer.tick();
  EXPECT_EQ(replayer.channels[0].frequency, 363);
  EXPECT_EQ(replayer.channels[0].octave, 5);
  EXPECT_EQ(channelState(false), "363/5 on");
  replayer.stopAllSound();
}

TEST_F(TimedEffectsTest, DelayedCellStartsItsInstrumentRiffThen) {
  // S delays the whole cell: the instrument, its riff, and the note that transposes the riff.
  tune.speed = 6;
  Instrument& harp = tune.instrument(2);
  ASSERT_TRUE(setRiffVoice(harp, 1));
  harp.riff->at(0, 0) = item(3, 12);
  harp.riff->at(1, 0) = item(4, 12);
  tune.patterns[0].at(0, 0) = item(4, 9, 2, 28, 3);  // the riff up nine semitones
  replayer.startPattern();
  for (int t = 0; t < 5; ++t) replayer.tick();
  EXPECT_EQ(watchTicks(6),
            (States{"0/0 off", "0/0 off", "0/0 off", "577/4 on", "577/5 on", "577/5 on"}));
  EXPECT_EQ(replayer.channels[0].instrument, &harp);
  replayer.stopAllSound();
}

TEST_F(TimedEffectsTest, DelayedCellsCountInTheTicksBudget) {
  // Every channel's pattern cell, track riff cell and instrument riff cell delayed to the same
  // tick: all of them play in that tick within the cell bounds.
  tune.speed = 4;
  for (int n = 0; n < replayChannelCount; ++n) {
    Instrument& instrument = tune.instrument(n + 1);
    ASSERT_TRUE(setRiffVoice(instrument, 4));
    for (int k = 0; k < gridChannels; ++k) instrument.riff->at(0, k) = item(4, 1, 0, 28, 2);
    tune.patterns[0].at(0, n) = item(4, 1, n + 1, 28, 2);
    tune.trackRiffs[0].at(0, n) = item(4, 3, 0, 28, 2);
  }
  replayer.startPattern();
  for (int t = 0; t < 12; ++t) {
    replayer.tick();
    for (int n = 0; n < replayChannelCount; ++n) {
      EXPECT_LE(replayer.channelCellCount[n], maxCellsPerChannelTick);
    }
    EXPECT_LE(replayer.tickCellCount, maxCellsPerTick);
  }
  replayer.stopAllSound();
}

// A short song with every new effect in its pattern, a track riff and an instrument riff.
std::unique_ptr<Tune> everyEffectTune(bool withEffects, bool flag) {
  auto t = std::make_unique<Tune>();
  setTwoOperatorVoice(t->instrument(1));
  setTwoOperatorVoice(t->instrument(2));
  t->instrument(2).riffSpeed = 2;
  EXPECT_TRUE(ensureInstrumentRiff(t->instrument(2)));
  const int effects[] = {17, 19, 20, 26, 28};
  const int params[] = {48, 37, 3, 2, 2};
  for (int k = 0; k < 5; ++k) {
    const int effect = withEffects ? effects[k] : 0;
    for (int line = 0; line < 4; ++line) {
      t->patterns[0].at(8 * k + line, 0) = item(4, 1 + 2 * k, line == 0 ? 1 : 0, effect, params[k]);
    }
    t->patterns[0].at(8 * k, 1) = item(3, 12, 2);
    t->instrument(2).riff->at(k, 0) = item(3, 1 + k, 0, effect, params[k]);
    t->trackRiffs[1].at(2 * k, 4) = item(5, 12 - k, 1, effect, params[k]);
  }
  t->patterns[0].at(0, 2) = effectOnly(27, 15);
  t->patterns[0].at(48, 0) = effectOnly(15, 0);  // the end
  t->speed = 5;
  t->extendedEffects = flag;
  return t;
}

TEST(TimedEffectsFiles, SaveLoadAndRenderTheSame) {
  // A tune with the new effects: written as 0x22, read back, it renders the very same frames.
  const std::vector<uint8_t> image = writeCurrentTune(*everyEffectTune(true, true));
  ASSERT_EQ(image[16], 0x22);
  auto loaded = std::make_unique<Tune>();
  ASSERT_TRUE(readCurrentTune(image.data(), image.size(), *loaded).ok);
  EXPECT_EQ(writeCurrentTune(*loaded), image);
  const soundcheck::Render made = soundcheck::render(*everyEffectTune(true, true));
  const soundcheck::Render read = soundcheck::render(*loaded);
  EXPECT_TRUE(made.frames == read.frames);
  EXPECT_GT(made.peak, 1000);
  // They are heard: without them the song sounds otherwise.
  EXPECT_FALSE(soundcheck::render(*everyEffectTune(false, true)).frames == made.frames);
}

TEST(TimedEffectsFiles, AnOldFileHoldingTheNumbersPlaysAndSavesAsBefore) {
  // The same cells in a 0x21 file, as a tracker that ignored them wrote it.
  const std::vector<uint8_t> image = writeCurrentTune(*everyEffectTune(true, false));
  ASSERT_EQ(image[16], 0x21);
  auto loaded = std::make_unique<Tune>();
  ASSERT_TRUE(readCurrentTune(image.data(), image.size(), *loaded).ok);
  EXPECT_FALSE(loaded->extendedEffects);
  EXPECT_EQ(countExtendedEffectCells(*loaded), 30);
  EXPECT_EQ(writeCurrentTune(*loaded), image);
  // It sounds as the song without those effects.
  EXPECT_TRUE(soundcheck::render(*loaded).frames ==
              soundcheck::render(*everyEffectTune(false, false)).frames);
}
}  // namespace
