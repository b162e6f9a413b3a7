// The dense benchmark tune, shared by the playback benchmarks and zavdensetune.
#include "bench/denseTune.h"

#include "tune/tune.h"

namespace {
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
}  // namespace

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

