// Fuzz target: a tune filled with arbitrary bytes (order list, patterns, track riffs, instruments
// with riffs, MIDI settings) played for a few thousand ticks with keyboard notes in between, so
// that no value a damaged file or an editor could leave makes the replayer read or write out of
// bounds. An input whose first byte is odd starts from a tune whose riffs start riffs in every
// cell (the bytes then change it), so the bounds on a tick's work are fuzzed too. Effects take
// every number 0-31, so vibrato, arpeggio, note cut, retrigger and note delay (delayed cells
// played between lines) run with any parameter byte. Bit 2 of the first byte switches percussion
// mode on, and the instruments may be drums (kinds out of range included), so drums struck from
// any channel, their owners and channels 7-9 without their second pair are fuzzed alike; bit 3
// flips the mode while the song plays.
#include <cstddef>
#include <cstdint>

#include "audio/playerClock.h"
#include "fuzz/fuzzBytes.h"
#include "replayer/midiOutput.h"
#include "replayer/replayer.h"
#include "tests/replayer/riffFanOutTune.h"
#include "tune/tune.h"

namespace {
using Bytes = FuzzBytes;

int fakePortCount() { return 3; }
bool fakeOpen(int) { return true; }
void fakeSend(int, const uint8_t*, size_t) {}

void fillGrid(Grid& grid, Bytes& in, int cells) {
  for (int i = 0; i < cells && in.pos < in.size; ++i) {
    const int at = in.next() % (gridLines * gridChannels);
    PatternItem& item = grid.items[static_cast<size_t>(at)];
    item.noteOctave = in.next() & 0x7F;
    item.instrument = in.next();
    item.effect = in.next() & 0x1F;
    item.param = in.next();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    midiOutput.driver.portCount = fakePortCount;
    midiOutput.driver.openPort = fakeOpen;
    midiOutput.driver.send = fakeSend;
    replayer.startUp(nullptr);
    started = true;
  }
  Bytes in{data, size};
  const uint8_t first = in.next();
  const bool fanOut = (first & 1) != 0;
  if (fanOut) {
    fanout::buildRiffFanOutTune();
  } else {
    newTune(false);
  }
  replayer.resetForNewTune();
  // Bit 1 plays the tune as an old one, in which H, J, K, Q and S are inert.
  tune.extendedEffects = (first & 2) == 0;
  tune.percussion = (first & 4) != 0;
  tune.speed = in.next() & 0x1F;
  tune.orderList.length = in.next();
  for (auto& entry : tune.orderList.entries) entry = in.next();
  for (int n = 1; n <= 4; ++n) {
    Instrument& instrument = tune.instrument(n);
    instrument.algorithm = in.next() & 7;
    instrument.detune = in.next();
    instrument.volume = in.next();
    instrument.riffSpeed = in.next() & 0x0F;
    instrument.midiPort = in.next() & 0x0F;
    instrument.midiChannel = in.next() & 0x0F;
    instrument.midiOctave = in.next() & 7;
    instrument.midiProgram = in.next();
    instrument.midiBankLow = in.next();
    instrument.midiBankHigh = in.next();
    instrument.drum = in.next() & 7;
    for (auto& op : instrument.operators) {
      op.volume = in.next();
      op.multiplier = in.next();
    }
    if ((in.next() & 1) && ensureInstrumentRiff(instrument)) fillGrid(*instrument.riff, in, 24);
  }
  for (int r = 0; r < 3; ++r) fillGrid(*tune.blocks[firstTrackRiffBlock + r], in, 16);
  for (int p = 0; p < 3; ++p) fillGrid(*tune.blocks[p], in, 64);

  selection.currentChannel = in.next() % 9;
  selection.currentInstrument = 1 + in.next() % 4;
  replayer.startSong();
  // A fan-out tune plays a few hundred cells every tick; fewer ticks keep each input quick.
  const int ticks = fanOut ? 20 : 3000;
  for (int t = 0; t < ticks; ++t) {
    replayer.tick();
    if (replayer.tickCellCount > maxCellsPerTick) __builtin_trap();
    if (t % 97 == 0) replayer.jamKey(in.next());
    if ((first & 8) && t % 700 == 350) tune.percussion = !tune.percussion;
    if (t % 500 == 499) {
      dropInstrumentRiff(tune.instrument(1 + t % 4));
      replayer.masterVolume = static_cast<uint16_t>(in.next() % 65);
      replayer.applyMasterVolume();
    }
    if (replayer.triggerDepth != 0) __builtin_trap();
    for (const uint16_t cells : replayer.channelCellCount) {
      if (cells > maxCellsPerChannelTick) __builtin_trap();
    }
  }
  replayer.stopAllSound();
  return 0;
}
