// Shared helpers of the tune tests: random grids and instruments, and full comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tune/tune.h"

namespace tunetest {

inline std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

inline std::vector<uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// An item as the packed form keeps it: no octave without a note, no param without an effect, and
// no instrument without a note (a repeated one would not be stored).
inline PatternItem randomItem(std::mt19937& random, int fill) {
  PatternItem item;
  if (static_cast<int>(random() % 100) >= fill) return item;
  std::uniform_int_distribution<int> any(0, 255);
  if (any(random) & 1) {
    item.noteOctave = static_cast<uint8_t>((any(random) % 8) << 4 | (1 + any(random) % 15));
  }
  if (any(random) & 1) {
    item.instrument = static_cast<uint8_t>(1 + any(random) % 127);
    if (item.noteOctave == 0) item.noteOctave = 0x3C;
  }
  if (any(random) & 1) {
    item.effect = static_cast<uint8_t>(1 + any(random) % 31);
    item.param = static_cast<uint8_t>(any(random) % 100);
  }
  return item;
}

inline void fillGrid(Grid& grid, std::mt19937& random, int fill, int onlyChannel = -1) {
  for (int line = 0; line < gridLines; ++line) {
    for (int channel = 0; channel < gridChannels; ++channel) {
      if (onlyChannel >= 0 && channel != onlyChannel) continue;
      grid.at(line, channel) = randomItem(random, fill);
    }
  }
}

inline void expectGridsEqual(const Grid& a, const Grid& b, const std::string& what) {
  for (int line = 0; line < gridLines; ++line) {
    for (int channel = 0; channel < gridChannels; ++channel) {
      const PatternItem &x = a.at(line, channel), &y = b.at(line, channel);
      EXPECT_TRUE(x.noteOctave == y.noteOctave && x.instrument == y.instrument &&
                  x.effect == y.effect && x.param == y.param)
          << what << " line " << line << " channel " << channel;
    }
  }
}

// An instrument whose every field survives the packed form.
inline void randomInstrument(Instrument& instrument, std::mt19937& random, bool midi, bool riff) {
  std::uniform_int_distribution<int> any(0, 255);
  auto pick = [&](int limit) { return static_cast<uint8_t>(any(random) % (limit + 1)); };
  clearInstrument(instrument);
  instrument.nameLength = pick(24);
  for (int i = 0; i < instrument.nameLength; ++i)
    instrument.name[i] = static_cast<char>(any(random));
  instrument.panning[0] = pick(2);
  instrument.panning[1] = pick(2);
  instrument.volume = pick(64);
  if (midi) {
    instrument.algorithm = midiAlgorithm;
    instrument.midiPort = pick(15);
    instrument.midiChannel = pick(15);
    instrument.midiOctave = pick(7);
    instrument.midiProgram = pick(128);
    instrument.midiBankLow = pick(128);
    instrument.midiBankHigh = pick(128);
  } else {
    instrument.algorithm = pick(6);
    instrument.feedback[0] = pick(7);
    instrument.feedback[1] = pick(7);
    instrument.detune = pick(15);
    instrument.riffSpeed = pick(15);
    const int operators = instrument.algorithm <= 1 ? 2 : 4;
    for (int i = 0; i < operators; ++i) {
      OperatorSettings& op = instrument.operators[i];
      op.tremolo = pick(1);
      op.vibrato = pick(1);
      op.sustaining = pick(1);
      op.scaleRate = pick(1);
      op.multiplier = pick(15);
      op.scaleLevel = pick(3);
      op.volume = pick(63);
      op.attack = pick(15);
      op.decay = pick(15);
      op.sustain = pick(15);
      op.release = pick(15);
      op.waveType = pick(7);
    }
  }
  if (riff) {
    ensureInstrumentRiff(instrument);
    fillGrid(*instrument.riff, random, 30);
    instrument.riff->at(5, 0).noteOctave = 0x31;  // never empty
  }
}

inline void expectInstrumentsEqual(const Instrument& a, const Instrument& b,
                                   const std::string& what) {
  for (int op = 0; op < 4; ++op)
    EXPECT_TRUE(a.operators[op] == b.operators[op]) << what << " op " << op;
  EXPECT_EQ(a.feedback[0], b.feedback[0]) << what;
  EXPECT_EQ(a.feedback[1], b.feedback[1]) << what;
  EXPECT_EQ(a.panning[0], b.panning[0]) << what;
  EXPECT_EQ(a.panning[1], b.panning[1]) << what;
  EXPECT_EQ(a.algorithm, b.algorithm) << what;
  EXPECT_EQ(a.detune, b.detune) << what;
  EXPECT_EQ(a.volume, b.volume) << what;
  EXPECT_EQ(a.nameText(), b.nameText()) << what;
  EXPECT_EQ(a.riffSpeed, b.riffSpeed) << what;
  EXPECT_EQ(a.midiPort, b.midiPort) << what;
  EXPECT_EQ(a.midiChannel, b.midiChannel) << what;
  EXPECT_EQ(a.midiOctave, b.midiOctave) << what;
  EXPECT_EQ(a.midiProgram, b.midiProgram) << what;
  EXPECT_EQ(a.midiBankLow, b.midiBankLow) << what;
  EXPECT_EQ(a.midiBankHigh, b.midiBankHigh) << what;
  EXPECT_EQ(a.drum, b.drum) << what;
  // Every field, those the checks above do not name included (the name by its text).
  InstrumentSettings settingsA = a, settingsB = b;
  for (InstrumentSettings* settings : {&settingsA, &settingsB}) {
    std::fill(settings->name + settings->nameText().size(), std::end(settings->name), '\0');
  }
  EXPECT_TRUE(settingsA == settingsB) << what << ": a field not named above differs";
  ASSERT_EQ(static_cast<bool>(a.riff), static_cast<bool>(b.riff)) << what;
  if (a.riff) expectGridsEqual(*a.riff, *b.riff, what + " riff");
}

}  // namespace tunetest
