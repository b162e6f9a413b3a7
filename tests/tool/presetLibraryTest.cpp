// The preset library: the committed bank is what its source builds, the library is broad enough,
// and every preset, played at three pitches through the chip model, is heard at a level that sits
// with the others, stays clear of clipping, holds when it should, sounds at the pitch of its note
// and falls silent after its key off. ZAV_PRESET_REPORT=1 prints the measures of every note (peak,
// first 50 ms, the next 450 ms, the end of the held second, 1.2 s after the key off in dBFS; the
// pitch's distance from the note in cents; the spectral centroid in multiples of the note).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "librarian/bank.h"
#include "tests/tool/soundCheck.h"
#include "tool/gridText.h"
#include "tool/presetSource.h"

namespace {
using namespace soundcheck;

const std::string presetSourcePath = ZAV_SOURCE_DIR "/data/presets.txt";
const std::string presetBankPath = ZAV_SOURCE_DIR "/data/presets.bnk";

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const PresetLibrary& library() {
  static PresetLibrary presets;
  static bool read = false;
  if (!read) {
    std::string error;
    EXPECT_TRUE(readPresetLibrary(presetSourcePath, presets, error)) << error;
    read = true;
  }
  return presets;
}

TEST(PresetLibrary, CommittedBankIsWhatTheSourceBuilds) {
  Bank built;
  std::string error;
  ASSERT_TRUE(buildPresetBank(library(), built, error)) << error;
  EXPECT_TRUE(validateBank(built).valid);
  EXPECT_TRUE(built.image == fileBytes(presetBankPath))
      << "data/presets.bnk is out of date: zavtool make-bank data/presets.txt data/presets.bnk";
}

TEST(PresetLibrary, CoversCategoriesAndBothVoiceKinds) {
  std::map<std::string, int> perCategory;
  int twoOperator = 0, fourOperator = 0;
  for (const Preset& preset : library().presets) {
    ++perCategory[preset.category];
    (preset.instrument.algorithm <= 1 ? twoOperator : fourOperator) += 1;
  }
  EXPECT_GE(library().presets.size(), 64u);
  EXPECT_GE(perCategory.size(), 6u);
  for (const auto& [category, count] : perCategory) EXPECT_GE(count, 4) << category;
  EXPECT_GE(twoOperator, 16);
  EXPECT_GE(fourOperator, 16);
  // A drum kit for percussion mode: every drum, eight presets at least.
  std::set<int> drumKinds;
  int drums = 0;
  for (const Preset& preset : library().presets) {
    if (preset.instrument.drumKind() == drumNone) continue;
    drumKinds.insert(preset.instrument.drumKind());
    ++drums;
  }
  EXPECT_GE(drums, 8);
  EXPECT_EQ(drumKinds.size(), static_cast<size_t>(drumKindCount));
}

// Where a preset is played: bass an octave lower than the rest.
struct Audition {
  int octaves[3];  // octave digits as the tracker shows a C
};

// Speed 2 at 125 BPM: 25 lines a second; the first line sounds on the second tick.
constexpr int auditionSpeed = 2;
constexpr double lineSeconds = auditionSpeed / 50.0;
constexpr double firstLineSeconds = (auditionSpeed - 1) / 50.0;
constexpr int heldLines = 25;
constexpr double heldSeconds = heldLines * lineSeconds;

// Note k starts on line 0 of pattern k and is keyed off a second later.
double noteStart(int k) {
  return firstLineSeconds + k * gridLines * lineSeconds;
}

double chipFrequency(uint8_t noteOctave) {
  static constexpr int fNumbers[13] = {0,   363, 385, 408, 432, 458, 485,
                                       514, 544, 577, 611, 647, 686};
  const int block = noteOctave >> 4 & 7;
  return fNumbers[noteOctave & 15] * 49716.0 / static_cast<double>(1 << (20 - block));
}

struct NoteMeasure {
  int peak = 0;
  double attackDb = 0, heldDb = 0, endDb = 0, tailDb = 0;
  double pitchCents = -1;  // -1: no pitch found
};

TEST(PresetSound, EveryPresetIsHeardClearlyAtItsPitch) {
  const bool report = std::getenv("ZAV_PRESET_REPORT") != nullptr;
  for (const Preset& preset : library().presets) {
    const bool bass = preset.category == "Bass";
    const bool tuned = preset.category != "Percussion" && preset.category != "Effects" &&
                       preset.instrument.drumKind() == drumNone;
    // Held at a high sustain level by every carrier: such a note must still sound at its end.
    const Instrument& voice = preset.instrument;
    bool sustained = !voice.riff;
    for (int op = 0; op < 4; ++op) {
      const OperatorSettings& s = voice.operators[static_cast<size_t>(op)];
      if (isCarrier(voice, op) && (!s.sustaining || s.sustain < 10)) sustained = false;
    }
    const int first = bass ? 2 : 3;
    auto tune = std::make_unique<Tune>();
    ASSERT_TRUE(copyInstrument(preset.instrument, tune->instrument(1)));
    // A drum sounds in percussion mode only.
    tune->percussion = voice.drumKind() != drumNone;
    uint8_t notes[3];
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(parseNote("C-" + std::to_string(first + k), notes[k]));
      Grid& grid = tune->patterns[static_cast<size_t>(k)];
      grid.at(0, 0) = PatternItem{notes[k], 1, 0, 0};
      grid.at(heldLines, 0) = PatternItem{noteOff, 0, 0, 0};
      tune->orderList.entries[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
    }
    tune->orderList.length = 3;
    tune->speed = auditionSpeed;
    const Render sound = render(*tune);
    const std::string name = preset.category + "/" + std::string(preset.instrument.nameText());
    if (report) std::printf("%-32s alg %d", name.c_str(), preset.instrument.algorithm);
    for (int k = 0; k < 3; ++k) {
      const double t = noteStart(k);
      NoteMeasure m;
      const size_t end = std::min(frameAt(t + gridLines * lineSeconds), sound.mono.size());
      for (size_t i = frameAt(t); i < end; ++i) {
        m.peak = std::max(
            {m.peak, std::abs(int{sound.frames[2 * i]}), std::abs(int{sound.frames[2 * i + 1]})});
      }
      m.attackDb = decibels(rms(sound.mono, t, t + 0.05));
      m.heldDb = decibels(rms(sound.mono, t + 0.05, t + 0.5));
      m.endDb = decibels(rms(sound.mono, t + heldSeconds - 0.3, t + heldSeconds));
      m.tailDb = decibels(rms(sound.mono, t + heldSeconds + 1.2, t + heldSeconds + 1.5));
      const double pitch = pitchOf(sound.mono, t + 0.08, t + 0.3);
      if (pitch > 0) m.pitchCents = centsFromPitchClass(pitch, chipFrequency(notes[k]));
      if (report) {
        const double brightness =
            spectralCentroid(spectrumAt(sound.mono, t + 0.05)) / chipFrequency(notes[k]);
        std::printf(" | %5.1f %5.1f %5.1f %5.1f %6.1f %4.0f %4.1f", decibels(m.peak), m.attackDb,
                    m.heldDb, m.endDb, m.tailDb, m.pitchCents, brightness);
      }
      const std::string where = name + " at " + noteText(notes[k]);
      // Heard, and at a level that stands beside the other presets in a mix.
      const double loudest = std::max(m.attackDb, m.heldDb);
      EXPECT_GT(loudest, -36.0) << where;
      EXPECT_LT(loudest, -18.0) << where;
      if (sustained) {
        EXPECT_GT(m.endDb, m.heldDb - 10) << where << " does not hold";
      }
      // Clear of clipping with room for the other channels: one voice peaks below -6 dBFS.
      EXPECT_LT(decibels(m.peak), -6.0) << where;
      // Falls silent within a second and a half of its key off.
      EXPECT_LT(m.tailDb, loudest - 30) << where;
      if (tuned) {
        EXPECT_GE(m.pitchCents, 0) << where << ": no pitch found";
        EXPECT_LT(m.pitchCents, 35) << where;
      }
    }
    if (report) std::printf("\n");
  }
}

}  // namespace
