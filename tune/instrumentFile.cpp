// Instrument files in the own form and the HSC-Tracker form.
#include "tune/instrumentFile.h"


#include "base/atomicFile.h"
#include "base/byteReader.h"
#include "tune/packing.h"
#include "tune/tuneFile.h"

void convertHscInstrument(const uint8_t image[hscImageBytes], Instrument& instrument) {
  // The image holds each operator's fields in the bits of the packed operator form, only spread
  // over the register pairs: the bytes are kept exactly as read (a wave byte of 0x56 stays 86, a
  // feedback of 16 stays 16), so that what is shown and saved again is what the file held.
  for (int op = 0; op < 2; ++op) {
    const uint8_t packed[packedOperatorBytes] = {image[0 + op], image[2 + op], image[4 + op],
                                                 image[6 + op], image[9 + op]};
    instrument.operators[static_cast<size_t>(op)] = unpackOperator(packed);
  }
  instrument.feedback[0] = image[8] >> 1;
  instrument.algorithm = image[8] & 1;
  // The image is a melodic voice: loaded over a drum, the instrument is a voice again.
  instrument.drum = drumNone;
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
  const bool drum = startsWithMagic(data, size, drumInstrumentMagic);
  if (size <= instrumentMagic.size() || (!drum && !startsWithMagic(data, size, instrumentMagic))) {
    return {false, instrumentFormatMessage};
  }
  ByteReader in = makeByteReader(data, size, instrumentMagic.size());
  const uint8_t kind = drum ? readU8(in) : uint8_t{drumNone};
  if (drum && (!in.ok || !isDrumKind(kind))) return {false, instrumentLoadErrorMessage};
  if (!unpackInstrumentInto(in, target, true, kind)) return {false, instrumentLoadErrorMessage};
  return {true, instrumentLoadedMessage};
}

std::vector<uint8_t> writeInstrumentImage(const Instrument& source) {
  const DrumKind drum = source.drumKind();
  const std::string_view magic = drum != drumNone ? drumInstrumentMagic : instrumentMagic;
  std::vector<uint8_t> image(magic.begin(), magic.end());
  if (drum != drumNone) image.push_back(drum);
  packInstrument(source, image);
  return image;
}

FileResult saveInstrumentFile(const std::string& path, const Instrument& source) {
  const std::vector<uint8_t> image = writeInstrumentImage(source);
  std::string reason;
  if (!writeFileAtomically(path, image.data(), image.size(), &reason)) {
    return {false, fileWriteErrorMessage, reason};
  }
  return {true, instrumentSavedMessage, {}};
}
