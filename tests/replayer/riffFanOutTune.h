// A tune built to make riffs start riffs as often as the replayer lets them: nine four-operator
// instruments whose riffs name other instruments and start track riffs in every column of every
// line, track riffs whose every cell names an instrument and starts another track riff, and a
// pattern that starts both on every channel on every line at speed 1. Shared by the replayer
// tests, the worst-tick benchmark and the replayer fuzz target.
#pragma once

#include "replayer/replayer.h"
#include "tune/tune.h"

namespace fanout {

inline PatternItem fanOutCell(int octave, int note, int instrument, int effect, int param) {
  return {static_cast<uint8_t>((octave << 4) | note), static_cast<uint8_t>(instrument),
          static_cast<uint8_t>(effect), static_cast<uint8_t>(param)};
}

// R with tens = riff 0-9 and units = its column 1-9.
inline int playRiffParam(int riff, int column) { return riff * 10 + 1 + column; }

inline void fillFanOutInstrument(Instrument& instrument, int number) {
  clearInstrument(instrument);
  instrument.algorithm = 2;
  instrument.riffSpeed = 1;
  for (int op = 0; op < 4; ++op) {
    instrument.operators[op] = {1, 1, 1, 1, static_cast<uint8_t>(1 + op), 1, 50, 15, 4, 10, 6,
                                static_cast<uint8_t>(op)};
  }
  if (!ensureInstrumentRiff(instrument)) return;
  for (int line = 0; line < gridLines; ++line) {
    for (int k = 0; k < gridChannels; ++k) {
      const int other = 1 + (number + k) % 9;
      instrument.riff->at(line, k) =
          fanOutCell(4, 1 + (line + k) % 12, other, effectPlayRiff, playRiffParam(k % 10, k % 9));
    }
  }
}

// Fills the live tune (after newTune) with the shape; the song starts at order entry 0.
inline void buildRiffFanOutTune() {
  newTune(false);
  for (int n = 1; n <= 9; ++n) fillFanOutInstrument(tune.instrument(n), n);
  for (int r = 0; r < trackRiffCount; ++r) {
    Grid& riff = *tune.blocks[firstTrackRiffBlock + r];
    for (int line = 0; line < gridLines; ++line) {
      for (int k = 0; k < gridChannels; ++k) {
        riff.at(line, k) = fanOutCell(4, 1 + (line + r) % 12, 1 + (line + k + r) % 9,
                                      effectPlayRiff, playRiffParam((r + 1) % 10, (k + 1) % 9));
      }
    }
  }
  Grid& pattern = *tune.blocks[0];
  for (int line = 0; line < gridLines; ++line) {
    for (int channel = 0; channel < gridChannels; ++channel) {
      pattern.at(line, channel) = fanOutCell(4, 1 + (line + channel) % 12, 1 + channel,
                                             effectPlayRiff, playRiffParam(channel, channel));
    }
  }
  tune.orderList.length = 1;
  tune.orderList.entries[0] = 0;
  tune.speed = 1;
}

}  // namespace fanout
