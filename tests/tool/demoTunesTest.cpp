// The demo tunes in examples/: each committed tune file is what its text source builds, loads
// through the tracker's own loader, plays for half a minute and more without a silent stretch or
// clipping, and plays the same every time; together they use what the tracker can do.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "tests/tool/soundCheck.h"
#include "tool/tuneSource.h"
#include "tune/tuneFile.h"

namespace {
using namespace soundcheck;

const char* const demos[] = {"neon-drive", "harbour-lights", "brass-tacks", "drum-circuit"};

std::string examplePath(const std::string& name, const char* extension) {
  return std::string(ZAV_SOURCE_DIR) + "/examples/" + name + extension;
}

std::unique_ptr<Tune> loadDemo(const std::string& name) {
  auto loaded = std::make_unique<Tune>();
  const FileResult result = loadTuneFile(examplePath(name, ".zav"), *loaded);
  EXPECT_TRUE(result.ok) << name << ": " << result.message;
  return loaded;
}

TEST(DemoTunes, CommittedFilesAreWhatTheirSourcesBuild) {
  for (const std::string name : demos) {
    auto built = std::make_unique<Tune>();
    std::string error;
    ASSERT_TRUE(readTuneSource(examplePath(name, ".txt"), *built, error)) << error;
    std::ifstream in(examplePath(name, ".zav"), std::ios::binary);
    const std::vector<uint8_t> committed{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(writeCurrentTune(*built) == committed)
        << "examples/" << name << ".zav is out of date: zavtool make-tune examples/" << name
        << ".txt examples/" << name << ".zav";
  }
}

TEST(DemoTunes, PlayHalfAMinuteAndMoreTheSameEveryTime) {
  for (const std::string name : demos) {
    const Render first = render(*loadDemo(name));
    const Render second = render(*loadDemo(name));
    EXPECT_TRUE(first.frames == second.frames) << name << " plays differently the second time";
    // One pass of the order list, back to the jump marker's target.
    EXPECT_EQ(first.end, RenderEnd::loopsDone) << name;
    const double seconds = static_cast<double>(first.mono.size()) / frameRate;
    EXPECT_GE(seconds, 30.0) << name;
    // Never silent for long: every four seconds carry music.
    for (double t = 0; t + 4 <= seconds; t += 2) {
      EXPECT_GT(decibels(rms(first.mono, t, t + 4)), -40.0) << name << " at " << t << " s";
    }
    // Clear of clipping, with headroom.
    EXPECT_LT(decibels(first.peak), -3.0) << name;
  }
}

// What each demo plays, found in its patterns, riffs and instruments.
struct Uses {
  bool fourOperators = false;             // a four-operator instrument played on channels 1-6
  bool transposedTrackRiff = false;       // T with a note, starting a riff column that holds notes
  bool transposedInstrumentRiff = false;  // an instrument with a riff, started with a note
  bool slides[4] = {};                    // effects 1, 2 and 3 (index 1-3)
  bool volumeEffects = false;             // A, C or 5
  bool jumpBack = false;                  // a jump marker to an earlier entry of the order list
  bool vibrato = false;                   // H
  bool arpeggio = false;                  // J
  std::set<int> drums;                    // the drum kinds struck, in a tune with percussion
  bool drumFromChannels1to6 = false;      // a drum struck where no drum has its chip channel
};

Uses usesOf(const Tune& tune) {
  Uses uses;
  auto look = [&](const Grid& grid) {
    for (int line = 0; line < gridLines; ++line) {
      for (int channel = 0; channel < gridChannels; ++channel) {
        const PatternItem& item = grid.at(line, channel);
        const bool note = item.note() >= 1 && item.note() <= 12;
        if (item.instrument != 0 && note) {
          const Instrument& instrument = tune.instrument(item.instrument);
          if (instrument.algorithm >= 2 && instrument.algorithm <= 6 && channel < 6) {
            uses.fourOperators = true;
          }
          if (instrument.riff && instrument.riff->hasItems() && instrument.riffSpeed != 0) {
            uses.transposedInstrumentRiff = true;
          }
          if (tune.percussion && instrument.drumKind() != drumNone) {
            uses.drums.insert(instrument.drumKind());
            uses.drumFromChannels1to6 |= channel < 6;
          }
        }
        if (item.effect == 29 && note && item.param % 10 != 0) {
          const Grid& riff = tune.trackRiffs[static_cast<size_t>(item.param / 10)];
          for (int l = 0; l < gridLines; ++l) {
            if (riff.at(l, item.param % 10 - 1).note() != 0) uses.transposedTrackRiff = true;
          }
        }
        if (item.effect >= 1 && item.effect <= 3) uses.slides[item.effect] = true;
        if (item.effect == 10 || item.effect == 12 || item.effect == 5) uses.volumeEffects = true;
        if (tune.extendedEffects) {
          uses.vibrato |= item.effect == effectVibrato;
          uses.arpeggio |= item.effect == effectArpeggio;
        }
      }
    }
  };
  for (const Pattern& pattern : tune.patterns) look(pattern);
  for (const Riff& riff : tune.trackRiffs) look(riff);
  for (int k = 0; k < tune.orderList.length; ++k) {
    const uint8_t entry = tune.orderList.entries[static_cast<size_t>(k)];
    if ((entry & jumpMarkerBit) && (entry & 0x7F) < k) uses.jumpBack = true;
  }
  return uses;
}

TEST(DemoTunes, ShowWhatTheTrackerCanDo) {
  Uses all;
  for (const std::string name : demos) {
    const Uses uses = usesOf(*loadDemo(name));
    EXPECT_TRUE(uses.fourOperators) << name;
    EXPECT_TRUE(uses.jumpBack) << name;
    EXPECT_TRUE(uses.volumeEffects) << name;
    all.transposedTrackRiff |= uses.transposedTrackRiff;
    all.transposedInstrumentRiff |= uses.transposedInstrumentRiff;
    for (int k = 1; k <= 3; ++k) all.slides[k] |= uses.slides[k];
    all.vibrato |= uses.vibrato;
    all.arpeggio |= uses.arpeggio;
    all.drums.insert(uses.drums.begin(), uses.drums.end());
    all.drumFromChannels1to6 |= uses.drumFromChannels1to6;
  }
  EXPECT_TRUE(all.transposedTrackRiff);
  EXPECT_TRUE(all.transposedInstrumentRiff);
  EXPECT_TRUE(all.slides[1] && all.slides[2] && all.slides[3]);
  EXPECT_TRUE(all.vibrato && all.arpeggio);
  EXPECT_EQ(all.drums.size(), static_cast<size_t>(drumKindCount));
  EXPECT_TRUE(all.drumFromChannels1to6);
}

// Drum Circuit's drums alone, its other instruments silenced, sound all through the song; with
// percussion switched off the same tune is silent: what sounds is the chip's drums.
TEST(DemoTunes, TheDrumsOfDrumCircuitCarrySound) {
  auto drums = loadDemo("drum-circuit");
  ASSERT_TRUE(drums->percussion);
  for (Instrument& instrument : drums->instruments) {
    if (instrument.drumKind() == drumNone) clearInstrument(instrument);
  }
  auto switchedOff = std::make_unique<Tune>();
  ASSERT_TRUE(copyTuneContent(*drums, *switchedOff));
  switchedOff->percussion = false;
  const Render heard = render(*drums);
  const double seconds = static_cast<double>(heard.mono.size()) / frameRate;
  EXPECT_GE(seconds, 30.0);
  for (double t = 0; t + 2 <= seconds; t += 1) {
    EXPECT_GT(decibels(rms(heard.mono, t, t + 2)), -45.0) << "at " << t << " s";
  }
  // (The cleared voices, keyed with nothing to sound, leave a few units of the chip's rounding.)
  EXPECT_LT(decibels(render(*switchedOff).peak), -70.0);
}

}  // namespace
