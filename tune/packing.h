// Packed forms of grids, operators and instruments, as stored in tune files, instrument files and
// the instrument bank. Packers append to a byte vector; unpackers read through a ByteReader,
// advance it past what they consumed and return false when the data is damaged or runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byteReader.h"
#include "tune/tune.h"

// 64 lines of a line byte and nine items of at most six bytes.
constexpr size_t maxPackedGridBytes = 64 * (1 + 9 * 6);
constexpr size_t packedOperatorBytes = 5;
// Name, byte A, five MIDI bytes, volume, the operators and the longest riff.
constexpr size_t maxPackedInstrumentBytes = 1 + 24 + 1 + 5 + 1 + 4 * 5 + 2 + maxPackedGridBytes;

// Line byte:    x-------  last line written   --xxxxxx  line 0-63 (bit 6 set is damage)
// Channel byte: x-------  last item of line   -x------  a note byte follows
//               --x-----  an instrument byte follows  ---x----  effect and param follow
//               ----xxxx  channel 0-8
// Note byte:    x-------  instrument = the channel's last one   -xxxxxxx  noteOctave
constexpr uint8_t packedLastBit = 0x80;
constexpr uint8_t packedBadLineBit = 0x40;
constexpr uint8_t packedNoteFlag = 0x40;
constexpr uint8_t packedInstrumentFlag = 0x20;
constexpr uint8_t packedEffectFlag = 0x10;
constexpr uint8_t packedSameInstrumentBit = 0x80;

// All nine channels; an empty grid packs to nothing. Returns the bytes appended.
size_t packPattern(const Grid& grid, std::vector<uint8_t>& out);

// The line and channel frame that the current and the legacy grid forms share: a line byte before
// the first item of each used line, a channel byte before each item (writeItem appends the channel
// byte it is given and the item's own bytes), and the last bit on the last channel byte of a line
// and on the last line byte. An empty grid writes nothing.
template <typename WriteItem>
void packGridLines(const Grid& grid, std::vector<uint8_t>& out, WriteItem writeItem) {
  const size_t start = out.size();
  size_t lastLinePos = 0;
  for (int line = 0; line < gridLines; ++line) {
    size_t lastChannelPos = 0;
    bool lineWritten = false;
    for (int channel = 0; channel < gridChannels; ++channel) {
      const PatternItem& item = grid.at(line, channel);
      if (item.empty()) continue;
      if (!lineWritten) {
        lastLinePos = out.size();
        out.push_back(static_cast<uint8_t>(line));
        lineWritten = true;
      }
      lastChannelPos = out.size();
      writeItem(item, channel);
    }
    if (lineWritten) out[lastChannelPos] |= packedLastBit;
  }
  if (out.size() > start) out[lastLinePos] |= packedLastBit;
}
// Sets only what the data names; the caller clears the grid first.
bool unpackPattern(ByteReader& in, Grid& grid);

// One channel, one item per line byte.
size_t packTrack(const Grid& grid, int channel, std::vector<uint8_t>& out);
// Writes into the given channel whatever channel the data names.
bool unpackTrack(ByteReader& in, Grid& grid, int channel);

// Byte 0: tremolo, vibrato, sustaining, scale rate in bits 7-4, multiplier in bits 3-0.
// Byte 1: scale level in bits 7-6, 63 - volume in bits 5-0.
// Byte 2: attack, decay.  Byte 3: 15 - sustain, release.  Byte 4: wave type.
void packOperator(const OperatorSettings& op, uint8_t out[packedOperatorBytes]);
OperatorSettings unpackOperator(const uint8_t in[packedOperatorBytes]);

// Byte A after the name: x------- a riff follows   -xx----- panning[1]
//                        ---xx--- panning[0]       -----xxx algorithm
constexpr uint8_t packedRiffBit = 0x80;

// The drum kind is not part of this form (unpacking leaves drumNone): the containers keep it.
size_t packInstrument(const Instrument& instrument, std::vector<uint8_t>& out);
// Works on the given instrument in place, so a failure may leave it half written: callers that
// must keep an instrument intact unpack into a copy (see unpackInstrumentInto).
bool unpackInstrument(ByteReader& in, Instrument& instrument);
// Unpacks into a copy of target and replaces target only when the unpack succeeded; with
// exactEnd the data must end right after the instrument. drum is the kind its container names
// (drumNone: a melodic voice); a drum that is a MIDI instrument fails.
bool unpackInstrumentInto(ByteReader& in, Instrument& target, bool exactEnd,
                          uint8_t drum = drumNone);
