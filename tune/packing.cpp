// The packed line encoding of grids, the 5-byte operator form and the instrument file form.
#include "tune/packing.h"

#include <algorithm>

namespace {
// The flags and data bytes of one item; lastInstrument is the channel's entry of the table.
void packItem(const PatternItem& item, uint8_t channelByte, uint8_t& lastInstrument,
              std::vector<uint8_t>& out) {
  const bool same = item.instrument != 0 && item.instrument == lastInstrument;
  const size_t channelPos = out.size();
  out.push_back(channelByte);
  if (item.note() != 0) {
    out[channelPos] |= packedNoteFlag;
    out.push_back(
        static_cast<uint8_t>((item.noteOctave & 0x7F) | (same ? packedSameInstrumentBit : 0)));
  }
  if (item.instrument != 0 && !same) {
    out[channelPos] |= packedInstrumentFlag;
    out.push_back(item.instrument);
    lastInstrument = item.instrument;
  }
  if (item.effect != 0) {
    out[channelPos] |= packedEffectFlag;
    out.push_back(item.effect);
    out.push_back(item.param);
  }
}

bool unpackItem(ByteReader& in, uint8_t channelByte, PatternItem& item, uint8_t& lastInstrument) {
  if (channelByte & packedNoteFlag) {
    const uint8_t note = readU8(in);
    item.noteOctave = note & 0x7F;
    if (note & packedSameInstrumentBit) item.instrument = lastInstrument;
  }
  if (channelByte & packedInstrumentFlag) {
    item.instrument = readU8(in);
    lastInstrument = item.instrument;
  }
  if (channelByte & packedEffectFlag) {
    item.effect = readU8(in);
    item.param = readU8(in);
  }
  return in.ok;
}
}  // namespace

size_t packPattern(const Grid& grid, std::vector<uint8_t>& out) {
  if (grid.allZero()) return 0;
  const size_t start = out.size();
  uint8_t lastInstrument[gridChannels] = {};
  packGridLines(grid, out, [&](const PatternItem& item, int channel) {
    packItem(item, static_cast<uint8_t>(channel), lastInstrument[channel], out);
  });
  return out.size() - start;
}

bool unpackPattern(ByteReader& in, Grid& grid) {
  uint8_t lastInstrument[gridChannels] = {};
  for (;;) {
    const uint8_t lineByte = readU8(in);
    if (!in.ok || (lineByte & packedBadLineBit)) return false;
    const int line = lineByte & 0x3F;
    for (;;) {
      const uint8_t channelByte = readU8(in);
      const int channel = channelByte & 0x0F;
      if (!in.ok || channel >= gridChannels) return false;
      if (!unpackItem(in, channelByte, grid.at(line, channel), lastInstrument[channel]))
        return false;
      if (channelByte & packedLastBit) break;
    }
    if (lineByte & packedLastBit) return true;
  }
}

size_t packTrack(const Grid& grid, int channel, std::vector<uint8_t>& out) {
  if (grid.allZero()) return 0;
  const size_t start = out.size();
  uint8_t lastInstrument = 0;
  size_t lastLinePos = 0;
  for (int line = 0; line < gridLines; ++line) {
    const PatternItem& item = grid.at(line, channel);
    if (item.empty()) continue;
    lastLinePos = out.size();
    out.push_back(static_cast<uint8_t>(line));
    packItem(item, static_cast<uint8_t>(channel | packedLastBit), lastInstrument, out);
  }
  if (out.size() > start) out[lastLinePos] |= packedLastBit;
  return out.size() - start;
}

bool unpackTrack(ByteReader& in, Grid& grid, int channel) {
  uint8_t lastInstrument = 0;
  for (;;) {
    const uint8_t lineByte = readU8(in);
    if (!in.ok || (lineByte & packedBadLineBit)) return false;
    const uint8_t channelByte = readU8(in);
    if (!in.ok) return false;
    if (!unpackItem(in, channelByte, grid.at(lineByte & 0x3F, channel), lastInstrument))
      return false;
    if (lineByte & packedLastBit) return true;
  }
}

void packOperator(const OperatorSettings& op, uint8_t out[packedOperatorBytes]) {
  out[0] = static_cast<uint8_t>((op.tremolo & 1) << 7 | (op.vibrato & 1) << 6 |
                                (op.sustaining & 1) << 5 | (op.scaleRate & 1) << 4 |
                                (op.multiplier & 0x0F));
  out[1] = static_cast<uint8_t>((op.scaleLevel & 3) << 6 | ((63 - op.volume) & 0x3F));
  out[2] = static_cast<uint8_t>((op.attack & 0x0F) << 4 | (op.decay & 0x0F));
  out[3] = static_cast<uint8_t>(((15 - op.sustain) & 0x0F) << 4 | (op.release & 0x0F));
  out[4] = op.waveType;
}

OperatorSettings unpackOperator(const uint8_t in[packedOperatorBytes]) {
  OperatorSettings op;
  op.tremolo = in[0] >> 7;
  op.vibrato = (in[0] >> 6) & 1;
  op.sustaining = (in[0] >> 5) & 1;
  op.scaleRate = (in[0] >> 4) & 1;
  op.multiplier = in[0] & 0x0F;
  op.scaleLevel = in[1] >> 6;
  op.volume = static_cast<uint8_t>(63 - (in[1] & 0x3F));
  op.attack = in[2] >> 4;
  op.decay = in[2] & 0x0F;
  op.sustain = static_cast<uint8_t>(15 - (in[3] >> 4));
  op.release = in[3] & 0x0F;
  op.waveType = in[4];
  return op;
}

// The file forms below name every field of an instrument but the drum kind, which the containers
// carry beside the packed instrument in forms that older readers refuse (the tune's percussion
// section, the drum instrument file, the bank's drum entries). A field added to
// InstrumentSettings changes its size: give it its place in packInstrument and unpackInstrument
// (or in those containers, if old files cannot hold it), then this number.
static_assert(sizeof(InstrumentSettings) ==
                  4 * sizeof(OperatorSettings) + 16 + sizeof(InstrumentSettings::name),
              "a new instrument field needs its place in the file forms");

size_t packInstrument(const Instrument& instrument, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  const auto name = instrument.nameText();
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());

  const bool midi = instrument.algorithm == midiAlgorithm;
  const size_t byteAPos = out.size();
  out.push_back(static_cast<uint8_t>((instrument.panning[1] & 3) << 5 |
                                     (instrument.panning[0] & 3) << 3 |
                                     (instrument.algorithm & 7)));
  if (midi) {
    out.push_back(
        static_cast<uint8_t>((instrument.midiPort & 0x0F) << 4 | (instrument.midiChannel & 0x0F)));
    out.push_back(instrument.midiOctave);
    out.push_back(instrument.midiProgram);
    out.push_back(instrument.midiBankLow);
    out.push_back(instrument.midiBankHigh);
  } else {
    out.push_back(static_cast<uint8_t>((instrument.feedback[1] & 0x0F) << 4 |
                                       (instrument.feedback[0] & 0x0F)));
    out.push_back(
        static_cast<uint8_t>((instrument.detune & 0x0F) << 4 | (instrument.riffSpeed & 0x0F)));
  }
  out.push_back(instrument.volume);
  if (!midi) {
    // Two-operator algorithms store a cleared pair 2-3 whatever the record holds, so a stored
    // instrument does not depend on leftovers the chip never hears.
    const bool twoOperators = instrument.algorithm <= 1;
    for (int i = 0; i < 4; ++i) {
      uint8_t bytes[packedOperatorBytes];
      packOperator(twoOperators && i >= 2 ? OperatorSettings{} : instrument.operators[i], bytes);
      out.insert(out.end(), bytes, bytes + packedOperatorBytes);
    }
  }
  // The riff's length comes first: pack behind a placeholder, and drop it for an empty riff.
  if (instrument.riff) {
    const size_t lengthPos = out.size();
    out.push_back(0);
    out.push_back(0);
    const size_t length = packPattern(*instrument.riff, out);
    if (length == 0) {
      out.resize(lengthPos);
    } else {
      out[lengthPos] = static_cast<uint8_t>(length & 0xFF);
      out[lengthPos + 1] = static_cast<uint8_t>(length >> 8);
      out[byteAPos] |= packedRiffBit;
    }
  }
  return out.size() - start;
}

bool unpackInstrument(ByteReader& in, Instrument& instrument) {
  const uint8_t nameLength = readU8(in);
  const size_t kept = std::min<size_t>(nameLength, instrumentNameCapacity);
  if (!canRead(in, nameLength)) return false;
  std::copy_n(in.data + in.pos, kept, instrument.name);
  instrument.nameLength = static_cast<uint8_t>(kept);
  skipBytes(in, nameLength);

  const uint8_t byteA = readU8(in);
  // The packed form holds a melodic voice; a container that names a drum sets it afterwards.
  instrument.drum = drumNone;
  instrument.algorithm = byteA & 7;
  instrument.panning[0] = (byteA >> 3) & 3;
  instrument.panning[1] = (byteA >> 5) & 3;
  if (instrument.algorithm == midiAlgorithm) {
    const uint8_t portChannel = readU8(in);
    instrument.midiPort = portChannel >> 4;
    instrument.midiChannel = portChannel & 0x0F;
    instrument.midiOctave = readU8(in) & 0x0F;
    instrument.midiProgram = readU8(in);
    instrument.midiBankLow = readU8(in);
    instrument.midiBankHigh = readU8(in);
    instrument.feedback[0] = instrument.feedback[1] = 0;
    instrument.detune = 0;
    instrument.riffSpeed = 6;
    instrument.operators.fill(OperatorSettings{});
    instrument.volume = readU8(in);
  } else {
    const uint8_t feedback = readU8(in);
    instrument.feedback[0] = feedback & 0x0F;
    instrument.feedback[1] = feedback >> 4;
    const uint8_t detuneSpeed = readU8(in);
    instrument.detune = detuneSpeed >> 4;
    instrument.riffSpeed = detuneSpeed & 0x0F;
    instrument.midiPort = 0;
    instrument.midiChannel = 0;
    instrument.midiOctave = 4;
    instrument.midiProgram = 0;
    instrument.midiBankLow = 0;
    instrument.midiBankHigh = 0;
    instrument.volume = readU8(in);
    for (auto& op : instrument.operators) {
      uint8_t bytes[packedOperatorBytes];
      if (!readBytes(in, bytes, packedOperatorBytes)) return false;
      op = unpackOperator(bytes);
    }
  }
  if (!in.ok) return false;

  if (byteA & packedRiffBit) {
    if (!ensureInstrumentRiff(instrument)) return false;
    instrument.riff->clear();
    // The stored length is skipped: the packed riff ends itself.
    skipBytes(in, 2);
    return unpackPattern(in, *instrument.riff);
  }
  dropInstrumentRiff(instrument);
  return true;
}

bool unpackInstrumentInto(ByteReader& in, Instrument& target, bool exactEnd, uint8_t drum) {
  // The riff comes from the data or not at all, so the copy needs none of the target's.
  Instrument copy;
  copyInstrumentSettings(target, copy);
  if (!unpackInstrument(in, copy) || (exactEnd && !atEnd(in))) return false;
  // A drum is an FM instrument: a drum kind on a MIDI instrument is damage.
  if (drum != drumNone && (!isDrumKind(drum) || copy.algorithm >= midiAlgorithm)) return false;
  copy.drum = drum;
  replaceInstrument(target, copy);
  return true;
}
