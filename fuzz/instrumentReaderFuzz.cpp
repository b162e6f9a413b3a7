// Fuzzes the instrument file reader and the grid unpackers, and that a loaded instrument writes
// back to a fixed point: behind the own magic, and behind the drum magic with its kind byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tune/instrumentFile.h"
#include "tune/packing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  Grid grid;
  ByteReader in = makeByteReader(bytes.data(), bytes.size());
  unpackPattern(in, grid);
  in = makeByteReader(bytes.data(), bytes.size());
  unpackTrack(in, grid, size % gridChannels);

  Instrument instrument;
  readInstrumentImage(bytes.data(), bytes.size(), instrument);
  for (const std::string_view magic : {instrumentMagic, drumInstrumentMagic}) {
    std::vector<uint8_t> withMagic(magic.begin(), magic.end());
    withMagic.insert(withMagic.end(), data, data + size);
    Instrument loaded;
    if (!readInstrumentImage(withMagic.data(), withMagic.size(), loaded).ok) continue;
    // (Twelve bytes are an HSC-Tracker instrument whatever they say.)
    const bool drumFile = magic == drumInstrumentMagic && size > 0;
    if (drumFile && loaded.drumKind() == drumNone) std::abort();

    // Writing normalises (a riff item with an octave but no note is read back as nothing);
    // after two rounds, write and read must agree exactly.
    std::vector<uint8_t> written = writeInstrumentImage(loaded);
    Instrument again;
    if (!readInstrumentImage(written.data(), written.size(), again).ok) std::abort();
    written = writeInstrumentImage(again);
    if (!readInstrumentImage(written.data(), written.size(), again).ok) std::abort();
    if (writeInstrumentImage(again) != written || again.drum != loaded.drum) std::abort();
  }
  return 0;
}
