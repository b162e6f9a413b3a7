// The legacy tune form (version 0x10): two-operator instruments, patterns 0-31 only, reached
// through a table of 16-bit offsets.
#include <algorithm>

#include "base/byteReader.h"
#include "tune/instrumentFile.h"
#include "tune/packing.h"
#include "tune/tuneFile.h"

namespace {
constexpr size_t headerBytes = 18;
constexpr int legacyPatternCount = 32;
constexpr size_t offsetTableBytes = 2 * legacyPatternCount;

// Line byte:    x------- last line    -xxxxxxx line (64 and above read as 63)
// Channel byte: x------- last item    -xxxxxxx channel (9 and above read as 8)
// Note byte:    x------- instrument bit 4   -xxxxxxx noteOctave
// Next byte:    xxxx---- instrument bits 0-3   ----xxxx effect; a param byte follows unless 0
bool decodeLegacyPattern(ByteReader& in, Grid& grid) {
  for (;;) {
    const uint8_t lineByte = readU8(in);
    const int line = std::min(lineByte & 0x7F, gridLines - 1);
    for (;;) {
      const uint8_t channelByte = readU8(in);
      const int channel = std::min(channelByte & 0x7F, gridChannels - 1);
      const uint8_t note = readU8(in);
      const uint8_t instrumentEffect = readU8(in);
      if (!in.ok) return false;
      PatternItem& item = grid.at(line, channel);
      item.noteOctave = note & 0x7F;
      item.instrument = static_cast<uint8_t>((note >> 7) * 16 + (instrumentEffect >> 4));
      item.effect = instrumentEffect & 0x0F;
      if (item.effect != 0) item.param = readU8(in);
      if (!in.ok) return false;
      if (channelByte & 0x80) break;
    }
    if (lineByte & 0x80) return true;
  }
}

void encodeLegacyPattern(const Grid& grid, std::vector<uint8_t>& out) {
  if (grid.allZero()) return;
  packGridLines(grid, out, [&](const PatternItem& item, int channel) {
    out.push_back(static_cast<uint8_t>(channel));
    // Only instruments 0-31 and effects 0-15 fit: the higher bits are lost.
    out.push_back(
        static_cast<uint8_t>((item.noteOctave & 0x7F) | ((item.instrument >> 4) & 1) << 7));
    const uint8_t effect = item.effect & 0x0F;
    out.push_back(static_cast<uint8_t>((item.instrument & 0x0F) << 4 | effect));
    if (effect != 0) out.push_back(item.param);
  });
}
}  // namespace

FileResult readLegacyTune(const uint8_t* data, size_t size, Tune& target) {
  const FileResult damaged{false, legacyFormatErrorMessage};
  resetTuneContent(target, false);
  size = std::min(size, tuneProbeBytes);
  if (size <= tuneMagic.size() || data[tuneMagic.size()] != legacyTuneVersion) {
    return {false, unrecognisedVersionMessage};
  }
  if (size < headerBytes) return damaged;
  const uint8_t flags = data[17];
  target.speed = flags & 0x1F;
  target.slowTimer = (flags & tuneFlagSlowTimer) != 0;
  ByteReader in = makeByteReader(data, size, headerBytes);
  if ((flags & legacyFlagDescription) && !decodeDescription(in, target.description)) return damaged;

  // Each record must leave at least the byte that follows it (the next number or the end mark).
  uint8_t number = readU8(in);
  while (in.ok && number != 0) {
    if (!canRead(in, hscImageBytes + 1) || number > instrumentCount) return damaged;
    convertHscInstrument(in.data + in.pos, target.instrument(number));
    skipBytes(in, hscImageBytes);
    number = readU8(in);
  }
  if (!in.ok) return damaged;

  const uint8_t length = readU8(in);
  if (!in.ok || length == 0 || length > orderCapacity) return damaged;
  if (!readBytes(in, target.orderList.entries.data(), length)) return damaged;
  target.orderList.length = length;

  for (int pattern = 0; pattern < legacyPatternCount; ++pattern) {
    const uint16_t offset = readU16le(in);
    if (!in.ok) return damaged;
    if (offset == 0) continue;
    if (offset >= size) return damaged;
    ByteReader patternIn = makeByteReader(data, size, offset);
    if (!decodeLegacyPattern(patternIn, target.patterns[pattern])) return damaged;
  }
  return {true, tuneLoadedMessage};
}

bool writeLegacyTune(const Tune& source, std::vector<uint8_t>& image) {
  image.assign(tuneMagic.begin(), tuneMagic.end());
  image.push_back(legacyTuneVersion);
  image.push_back(
      static_cast<uint8_t>((source.speed & 0x1F) | (source.slowTimer ? tuneFlagSlowTimer : 0)));
  // A blank description is left out altogether.
  if (encodeDescription(source.description, image) > 1) {
    image[17] |= legacyFlagDescription;
  } else {
    image.pop_back();
  }

  for (int number = 1; number <= instrumentCount; ++number) {
    const Instrument& instrument = source.instrument(number);
    const bool heard = instrument.operators[0].volume > 0 ||
                       (instrument.algorithm == 1 && instrument.operators[1].volume > 0);
    if (!heard) continue;
    image.push_back(static_cast<uint8_t>(number));
    uint8_t hsc[hscImageBytes];
    makeHscImage(instrument, hsc);
    image.insert(image.end(), hsc, hsc + hscImageBytes);
  }
  image.push_back(0);

  // The legacy reader refuses an empty order list, which a current-form file may carry: store
  // at least one entry, so that what is saved can be loaded again.
  const uint8_t length = std::clamp<uint8_t>(source.orderList.length, 1, orderCapacity);
  image.push_back(length);
  image.insert(image.end(), source.orderList.entries.begin(),
               source.orderList.entries.begin() + length);

  const size_t tablePos = image.size();
  image.resize(image.size() + offsetTableBytes, 0);
  for (int pattern = 0; pattern < legacyPatternCount; ++pattern) {
    const size_t offset = image.size();
    encodeLegacyPattern(source.patterns[pattern], image);
    // 16-bit offsets and the work buffer both end at 65535 bytes.
    if (image.size() > maxLegacyImageBytes) return false;
    if (image.size() == offset) continue;
    image[tablePos + 2 * pattern] = static_cast<uint8_t>(offset & 0xFF);
    image[tablePos + 2 * pattern + 1] = static_cast<uint8_t>(offset >> 8);
  }
  return image.size() <= maxLegacyImageBytes;
}
