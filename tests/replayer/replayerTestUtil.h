// Shared fixture of the replayer tests: the replayer started without a chip, every register write
// logged, and helpers that build small tunes in the live tune.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audioOutput.h"
#include "audio/playerClock.h"
#include "replayer/midiOutput.h"
#include "replayer/replayer.h"
#include "tune/tune.h"
#include "tune/tuneFile.h"

namespace replayertest {

struct RegisterWrite {
  uint16_t reg;
  uint8_t value;
  bool operator==(const RegisterWrite&) const = default;
};

inline std::vector<RegisterWrite> writes;

inline void recordWrite(void*, uint16_t reg, uint8_t value) {
  writes.push_back({reg, value});
}

// "reg=val reg=val ..." in hexadecimal, the form of the per-tick logs.
inline std::string formatWrites(const std::vector<RegisterWrite>& list) {
  std::string text;
  char buffer[16];
  for (const RegisterWrite& w : list) {
    std::snprintf(buffer, sizeof buffer, "%s%03X=%02X", text.empty() ? "" : " ", w.reg, w.value);
    text += buffer;
  }
  return text;
}

inline std::string takeWrites() {
  std::string text = formatWrites(writes);
  writes.clear();
  return text;
}

// A new tune as the program makes one: the tune's and the replayer's parts.
inline void resetTune() {
  newTune(false);
  replayer.resetForNewTune();
}

class ReplayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    midiOutput.driver = MidiOutputDriver{};
    midiOutput.reset();
    startUpAudio();
    replayer.startUp(nullptr);
    // As at program start: no channel volume left over from an earlier test.
    std::fill(std::begin(replayer.channelVolume), std::end(replayer.channelVolume), uint8_t{0});
    resetTune();
    replayer.registerTap = recordWrite;
    replayer.registerTapContext = nullptr;
    playerClock.clockEnabled = true;
    writes.clear();
  }
  void TearDown() override {
    replayer.registerTap = nullptr;
    playerClock.clockEnabled = false;
    resetTune();
  }
};

inline PatternItem item(int octave, int note, int instrument = 0, int effect = 0, int param = 0) {
  PatternItem cell;
  cell.noteOctave = static_cast<uint8_t>((octave << 4) | note);
  cell.instrument = static_cast<uint8_t>(instrument);
  cell.effect = static_cast<uint8_t>(effect);
  cell.param = static_cast<uint8_t>(param);
  return cell;
}

inline PatternItem effectOnly(int effect, int param) { return item(0, 0, 0, effect, param); }

// A plain two-operator voice with distinct fields, so that each register shows where it came from.
inline void setTwoOperatorVoice(Instrument& instrument) {
  clearInstrument(instrument);
  instrument.algorithm = 0;
  instrument.operators[0] = {1, 0, 1, 0, 2, 1, 63, 15, 4, 10, 6, 1};
  instrument.operators[1] = {0, 1, 0, 1, 3, 2, 40, 12, 5, 8, 7, 2};
  instrument.operators[2] = {1, 1, 1, 1, 4, 3, 30, 9, 9, 9, 9, 3};
  instrument.operators[3] = {0, 0, 0, 0, 5, 0, 20, 8, 8, 8, 8, 4};
  instrument.feedback[0] = 5;
  instrument.feedback[1] = 3;
  instrument.panning[0] = 0;
  instrument.panning[1] = 2;
}

// The voice above with an empty riff at riffSpeed ticks a line; false when memory for the riff
// ran out.
inline bool setRiffVoice(Instrument& instrument, int riffSpeed) {
  setTwoOperatorVoice(instrument);
  instrument.riffSpeed = static_cast<uint8_t>(riffSpeed);
  return ensureInstrumentRiff(instrument);
}

// The voice above with a riff at speed 2 that strikes two notes and loops (line 3 jumps back).
inline bool setLoopingRiffVoice(Instrument& instrument) {
  if (!setRiffVoice(instrument, 2)) return false;
  instrument.riff->at(0, 0) = item(3, 12);
  instrument.riff->at(1, 0) = item(4, 7, 0, 22, 3);
  instrument.riff->at(3, 0) = effectOnly(13, 0);
  return true;
}

// The log of a run of ticks: one line per tick that wrote, "tick N: reg=val ...".
inline std::string tickLog(int ticks) {
  std::string log;
  writes.clear();
  for (int t = 0; t < ticks; ++t) {
    replayer.tick();
    if (!writes.empty()) log += "tick " + std::to_string(t) + ": " + takeWrites() + "\n";
  }
  return log;
}

// Everything of the live engine that a render could disturb, as numbers; the marks and the
// interface timers, which the front end's own messages also change, only when withInterface.
inline std::vector<uint32_t> liveEngineState(bool withInterface = true) {
  std::vector<uint32_t> state;
  const std::vector<uint8_t> image = writeCurrentTune(tune);
  state.insert(state.end(), image.begin(), image.end());
  const Selection& s = selection;
  for (int value :
       {s.currentPattern, s.currentLine, s.currentChannel, s.currentColumn, s.otherPattern,
        s.otherLine, s.otherChannel, s.otherColumn, s.savedPattern, s.savedLine, s.savedChannel,
        s.savedColumn, s.currentInstrument, s.orderPosition}) {
    state.push_back(static_cast<uint32_t>(value));
  }
  const Replayer& r = replayer;
  state.insert(state.end(), std::begin(r.registerShadow), std::end(r.registerShadow));
  state.insert(state.end(), std::begin(r.channelVolume), std::end(r.channelVolume));
  state.insert(state.end(), std::begin(r.channelMeter), std::end(r.channelMeter));
  for (const ReplayChannel& c : r.channels) {
    for (uint32_t value :
         {uint32_t{c.frequency}, uint32_t{c.octave}, uint32_t{c.keyOnState},
          uint32_t{c.trackRiffCounter}, uint32_t{c.instrumentRiffCounter}, uint32_t{c.midiNote}}) {
      state.push_back(value);
    }
  }
  for (uint32_t value :
       {uint32_t{r.speedCounter}, uint32_t{r.playFlags}, uint32_t{r.channelEnableMask},
        uint32_t{r.masterVolume}, r.orderLoopCount, r.lineStepCount, uint32_t{r.currentOctave}}) {
    state.push_back(value);
  }
  const PlayerClock& clock = playerClock;
  for (uint32_t value :
       {static_cast<uint32_t>(clock.tickRate), static_cast<uint32_t>(clock.samplesToTick),
        uint32_t{clock.clockDivisor}, clock.tickAccumulator, clock.timerAccumulator,
        uint32_t{clock.clockEnabled}}) {
    state.push_back(value);
  }
  const BassBoostFilter& f = outputStage.bassBoost;
  for (float value : {f.x1[0], f.x1[1], f.x2[0], f.x2[1], f.y1[0], f.y1[1], f.y2[0], f.y2[1]}) {
    state.push_back(std::bit_cast<uint32_t>(value));
  }
  state.push_back(outputStage.bassBoostOn);
  if (!withInterface) return state;
  for (bool value :
       {shellMarks.redrawPlayPosition, shellMarks.metersChanged, shellMarks.restoreLogo}) {
    state.push_back(value);
  }
  state.push_back(interfaceTimers.sidePanelHold);
  state.push_back(interfaceTimers.statusMessageTimer);
  return state;
}

// Where two runs first part, for the failure message.
template <typename T>
inline std::string firstDifference(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size())
    return "sizes " + std::to_string(a.size()) + ", " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return "at " + std::to_string(i);
  }
  return "none";
}

}  // namespace replayertest
