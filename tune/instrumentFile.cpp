// Instrument files in the own form and the HSC-Tracker form.
#include "tune/instrumentFile.h"

#include <cstring>

#include "base/atomicFile.h"
#include "base/byteReader.h"
#include "tune/packing.h"
#include "tune/tuneFile.h"

namespace {
void convertHscOperator(const uint8_t* image, int offset, OperatorSettings& op) {
  const uint8_t flags = image[0 + offset], level = image[2 + offset];
  const uint8_t attackDecay = image[4 + offset], sustainRelease = image[6 + offset];
  op.tremolo = flags >> 7;
  op.vibrato = (flags >> 6) & 1;
  op.sustaining = (flags >> 5) & 1;
  op.scaleRate = (flags >> 4) & 1;
  op.multiplier = flags & 0x0F;
  op.scaleLevel = level >> 6;
  op.volume = static_cast<uint8_t>(63 - (level & 0x3F));
  op.attack = attackDecay >> 4;
  op.decay = attackDecay & 0x0F;
  op.sustain = static_cast<uint8_t>(15 - (sustainRelease >> 4));
  op.release = sustainRelease & 0x0F;
  op.waveType = image[9 + offset];
}
}  // namespace

void convertHscInstrument(const uint8_t image[hscImageBytes], Instrument& instrument) {
  convertHscOperator(image, 0, instrument.operators[0]);
  convertHscOperator(image, 1, instrument.operators[1]);
  instrument.feedback[0] = image[8] >> 1;
  instrument.algorithm = image[8] & 1;
  instrument.feedback[1] = 0;
  instrument.detune = 0;
  instrument.volume = 64;
  instrument.riffSpeed = 6;
  instrument.nameLength = 0;
  dropInstrumentRiff(instrument);
}

void makeHscImage(const Instrument& instrument, uint8_t image[hscImageBytes]) {
  // The packed operator form holds the same fields in the same bits, only byte by byte.
  for (int op = 0; op < 2; ++op) {
    uint8_t packed[5];
    packOperator(instrument.operators[op], packed);
    image[0 + op] = packed[0];
    image[2 + op] = packed[1];
    image[4 + op] = packed[2];
    image[6 + op] = packed[3];
    image[9 + op] = packed[4];
  }
  image[8] =
      static_cast<uint8_t>(((instrument.feedback[0] << 1) | (instrument.algorithm & 1)) & 0xFF);
}

FileResult readInstrumentImage(const uint8_t* data, size_t size, Instrument& target) {
  if (size > instrumentFileLimit) size = instrumentFileLimit;
  // The length test comes first: a 12-byte file is an HSC-Tracker instrument whatever it says.
  if (size == hscInstrumentFileBytes) {
    convertHscInstrument(data, target);
    return {true, instrumentLoadedMessage};
  }
  if (size <= instrumentMagic.size() ||
      std::memcmp(data, instrumentMagic.data(), instrumentMagic.size()) != 0) {
    return {false, instrumentFormatMessage};
  }
  ByteReader in = makeByteReader(data, size, instrumentMagic.size());
  if (!unpackInstrumentInto(in, target, true)) return {false, instrumentLoadErrorMessage};
  return {true, instrumentLoadedMessage};
}

std::vector<uint8_t> writeInstrumentImage(const Instrument& source) {
  std::vector<uint8_t> image(instrumentMagic.begin(), instrumentMagic.end());
  packInstrument(source, image);
  return image;
}

FileResult loadInstrumentFile(const std::string& path, Instrument& target) {
  std::vector<uint8_t> bytes;
  if (!readFileBytes(path, bytes, instrumentFileLimit)) return {false, fileOpenErrorMessage};
  return readInstrumentImage(bytes.data(), bytes.size(), target);
}

FileResult saveInstrumentFile(const std::string& path, const Instrument& source) {
  const std::vector<uint8_t> image = writeInstrumentImage(source);
  if (!writeFileAtomically(path, image.data(), image.size())) return {false, fileWriteErrorMessage};
  return {true, instrumentSavedMessage};
}
