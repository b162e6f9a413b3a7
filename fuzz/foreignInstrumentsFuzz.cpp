// Fuzzes the readers of other programs' instrument files (SBI, OPLI, IBK, OP2, WOPL) and the one
// entry for every instrument file: whatever they accept holds only values in range, packs and
// reads back unchanged, and goes into a library bank that stays valid whether it fits or not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "librarian/bank.h"
#include "tune/foreignInstruments.h"
#include "tune/instrumentFile.h"
#include "tune/packing.h"

namespace {

bool inRange(const OperatorSettings& op) {
  return op.tremolo <= 1 && op.vibrato <= 1 && op.sustaining <= 1 && op.scaleRate <= 1 &&
         op.multiplier <= 15 && op.scaleLevel <= 3 && op.volume <= 63 && op.attack <= 15 &&
         op.decay <= 15 && op.sustain <= 15 && op.release <= 15 && op.waveType <= 7;
}

void check(const InstrumentFileContent& content) {
  if (content.instruments.empty()) std::abort();
  if (!isBankFormat(content.format) && content.instruments.size() != 1) std::abort();
  const bool foreign =
      content.format != InstrumentFileFormat::own && content.format != InstrumentFileFormat::hsc;
  for (const Instrument& instrument : content.instruments) {
    if (instrument.nameLength > instrumentNameCapacity) std::abort();
    // The own form's ranges and round trip are instrumentReaderFuzz's.
    if (!foreign) continue;
    if (instrument.algorithm > 6 || instrument.feedback[0] > 7 || instrument.feedback[1] > 7 ||
        instrument.riff)
      std::abort();
    for (const OperatorSettings& op : instrument.operators) {
      if (!inRange(op)) std::abort();
    }
    // What was read packs and reads back to the same packed bytes.
    std::vector<uint8_t> packed;
    packInstrument(instrument, packed);
    Instrument again;
    ByteReader in = makeByteReader(packed.data(), packed.size());
    if (!unpackInstrumentInto(in, again, true)) std::abort();
    std::vector<uint8_t> repacked;
    packInstrument(again, repacked);
    if (repacked != packed) std::abort();
  }
  // A few of them into a library (a whole bank there is slow under the sanitizers, and the
  // import's limits are the unit tests' business).
  Bank library;
  makeEmptyBank(library);
  const size_t taken = std::min<size_t>(content.instruments.size(), 4);
  std::vector<Instrument> some(taken);
  for (size_t i = 0; i < taken; ++i) {
    if (!copyInstrument(content.instruments[i], some[i])) std::abort();
  }
  const BankEdit edit = importInstrumentsNamed(library, "Fuzz", some, "Fuzz");
  if (!validateBank(library).valid) std::abort();
  if (!edit.ok && library.image.size() != bankMagic.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstrumentFileContent content;
  if (readAnyInstrumentImage(data, size, Instrument{}, content).ok) check(content);
  // Each foreign form with its magic in front, so that every input reaches the readers' bodies.
  for (const std::string_view magic : {sbiMagic, opliMagic, ibkMagic, op2Magic, woplMagic}) {
    std::vector<uint8_t> bytes(magic.begin(), magic.end());
    bytes.insert(bytes.end(), data, data + size);
    InstrumentFileContent read;
    if (readAnyInstrumentImage(bytes.data(), bytes.size(), Instrument{}, read).ok) check(read);
  }
  return 0;
}
