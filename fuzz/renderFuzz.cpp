// Fuzz target: the VGM path of rendering. The first byte chooses what the rest is: a VGM file for
// the reader; a tune file image that, when it loads, is rendered to a VGM; or raw fill of a tune's
// order list, patterns, riffs and instruments, rendered to a VGM. Every rendered file must read
// back whole, as long as its header says, with its loop on a command of its own stream.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/playerClock.h"
#include "fuzz/fuzzBytes.h"
#include "audio/vgmFile.h"
#include "tests/support/vgmReader.h"
#include "audio/vgmRender.h"
#include "tune/tune.h"
#include "tune/tuneFile.h"

namespace {
using Bytes = FuzzBytes;

void fillGrid(Grid& grid, Bytes& in, int cells) {
  for (int i = 0; i < cells && in.pos < in.size; ++i) {
    PatternItem& item = grid.items[static_cast<size_t>(in.next() % (gridLines * gridChannels))];
    item.noteOctave = in.next() & 0x7F;
    item.instrument = in.next() % 8;
    item.effect = in.next() & 0x1F;
    item.param = in.next();
  }
}

void fillTune(Tune& t, Bytes& in) {
  t.speed = static_cast<uint8_t>(1 + in.next() % 8);
  t.bpm = static_cast<uint16_t>(minBpm + in.next() % (maxBpm - minBpm + 1));
  const uint8_t modes = in.next();
  t.slowTimer = modes & 1;
  // Mostly with H, J, K, Q and S acting; sometimes as an old tune in which they are inert.
  t.extendedEffects = (modes & 6) != 0;
  t.percussion = (modes & 8) != 0;
  t.orderList.length = static_cast<uint8_t>(1 + in.next() % 6);
  for (int i = 0; i < 6; ++i) t.orderList.entries[i] = in.next() & 0x83;
  for (int n = 1; n <= 7; ++n) {
    Instrument& instrument = t.instrument(n);
    instrument.algorithm = in.next() & 7;
    instrument.detune = in.next() & 0x0F;
    instrument.volume = in.next() % 65;
    instrument.riffSpeed = in.next() & 0x0F;
    instrument.drum = in.next() % 6;
    for (auto& op : instrument.operators) {
      op.volume = in.next() & 0x3F;
      op.multiplier = in.next() & 0x0F;
      op.attack = in.next() & 0x0F;
    }
    if ((in.next() & 1) && ensureInstrumentRiff(instrument)) fillGrid(*instrument.riff, in, 8);
  }
  for (int r = 0; r < 2; ++r) fillGrid(t.trackRiffs[r], in, 8);
  for (int p = 0; p < 4; ++p) fillGrid(t.patterns[p], in, 40);
}

void checkRendered(const VgmRender& render) {
  const VgmContents contents = readVgm(render.image.data(), render.image.size());
  if (!contents.ok || contents.totalSamples != render.samples ||
      contents.streamSamples != render.samples || contents.loopSamples != render.loopSamples ||
      contents.loopWrite > contents.writes.size() || contents.writes.empty() ||
      contents.writes.front().reg != 0x105) {
    __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  if (mode == 0) {
    readVgm(data + 1, size - 1);
    return 0;
  }
  Bytes in{data + 1, size - 1};
  auto loaded = std::make_unique<Tune>();
  if (mode == 1) {
    if (!readTuneImage(data + 1, size - 1, "fuzz.zav", *loaded).ok) return 0;
  } else {
    fillTune(*loaded, in);
  }
  const int loops = 1 + (size > 1 ? data[size - 1] % 3 : 0);
  const VgmTags tags = vgmTagsForTune("fuzz.zav", &loaded->description[0][0], descriptionLines,
                                      descriptionColumns);
  // Six seconds at most: long enough for short songs to loop, short enough for the fuzzer.
  checkRendered(renderVgm(*loaded, tags, loops, uint64_t{6} * outputRate));
  return 0;
}
