// Readers of the instrument files of other programs, and the one entry for every instrument file.
#include "tune/foreignInstruments.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "base/byteReader.h"
#include "base/fileReading.h"
#include "tune/instrumentFile.h"
#include "tune/tuneFile.h"

OperatorSettings operatorFromRegisters(const OperatorRegisters& registers) {
  OperatorSettings op;
  op.tremolo = registers.characteristic >> 7;
  op.vibrato = (registers.characteristic >> 6) & 1;
  op.sustaining = (registers.characteristic >> 5) & 1;
  op.scaleRate = (registers.characteristic >> 4) & 1;
  op.multiplier = registers.characteristic & 0x0F;
  op.scaleLevel = registers.level >> 6;
  op.volume = static_cast<uint8_t>(63 - (registers.level & 0x3F));
  op.attack = registers.attackDecay >> 4;
  op.decay = registers.attackDecay & 0x0F;
  op.sustain = static_cast<uint8_t>(15 - (registers.sustainRelease >> 4));
  op.release = registers.sustainRelease & 0x0F;
  op.waveType = registers.wave & 0x07;
  return op;
}

void setVoice(Instrument& instrument, int pair, const VoiceRegisters& voice) {
  instrument.operators[static_cast<size_t>(2 * pair)] = operatorFromRegisters(voice.carrier);
  instrument.operators[static_cast<size_t>(2 * pair + 1)] = operatorFromRegisters(voice.modulator);
  instrument.feedback[pair] = (voice.feedbackConnection >> 1) & 7;
}

namespace {

// A cleared instrument carries the start sound's name; a file's instrument has its own, or none.
Instrument& namelessInstrument(Instrument& instrument) {
  std::fill(std::begin(instrument.name), std::end(instrument.name), '\0');
  instrument.nameLength = 0;
  return instrument;
}

FileResult accepted(InstrumentFileFormat format, std::vector<Instrument>& instruments,
                    InstrumentFileContent& content) {
  content.format = format;
  content.instruments = std::move(instruments);
  content.places.clear();
  content.emptySlots = 0;
  return {true, instrumentLoadedMessage};
}

// The slots of a bank as they are read: those that can sound are kept with their places in the
// file, the empty ones only counted.
struct BankSlots {
  std::vector<Instrument> instruments;
  std::vector<int> places;
  size_t emptySlots = 0;
  int lastPlace = 0;

  // The next slot's instrument, to be filled, then kept or dropped by keepOrDrop.
  Instrument& next() {
    ++lastPlace;
    return namelessInstrument(instruments.emplace_back());
  }
  void keepOrDrop() {
    if (isEmptySlot(instruments.back())) {
      instruments.pop_back();
      ++emptySlots;
    } else {
      places.push_back(lastPlace);
    }
  }
  void skip() {
    ++lastPlace;
    ++emptySlots;
  }
};

FileResult acceptedBank(InstrumentFileFormat format, BankSlots& slots,
                        InstrumentFileContent& content,
                        std::string_view emptyMessage = bankOnlyEmptyMessage) {
  if (slots.instruments.empty()) return {false, emptyMessage};
  // Places 1, 2, 3 ... as listed are the default, and a dump shows places only when it has to.
  bool numberedAsListed = true;
  for (size_t i = 0; i < slots.places.size(); ++i)
    numberedAsListed = numberedAsListed && slots.places[i] == static_cast<int>(i) + 1;
  content.format = format;
  content.instruments = std::move(slots.instruments);
  content.places = numberedAsListed ? std::vector<int>{} : std::move(slots.places);
  content.emptySlots = slots.emptySlots;
  return {true, instrumentLoadedMessage};
}

// The 11 register bytes of SBI and IBK: modulator before carrier for each register, 0xC0 last.
VoiceRegisters sbiVoice(const uint8_t* bytes) {
  return {{bytes[1], bytes[3], bytes[5], bytes[7], bytes[9]},
          {bytes[0], bytes[2], bytes[4], bytes[6], bytes[8]},
          bytes[10]};
}

Instrument twoOperatorInstrument(const VoiceRegisters& voice) {
  Instrument instrument;
  namelessInstrument(instrument);
  setVoice(instrument, 0, voice);
  instrument.algorithm = voiceConnection(voice);
  return instrument;
}

// An OP2 voice: modulator 0x20, 0x60, 0x80, 0xE0, key scale, level; 0xC0; the carrier the same.
VoiceRegisters op2Voice(const uint8_t* bytes) {
  auto op = [](const uint8_t* b) {
    return OperatorRegisters{b[0], static_cast<uint8_t>((b[4] & 0xC0) | (b[5] & 0x3F)), b[1], b[2],
                             b[3]};
  };
  return {op(bytes + 7), op(bytes), bytes[6]};
}

// WOPL entries.
constexpr size_t woplEntryBytes = 62;
constexpr size_t woplDelayBytes = 4;
constexpr size_t woplBankNameBytes = 34;
constexpr int woplBankInstruments = 128;
constexpr uint8_t woplFourOperators = 0x01;
constexpr uint8_t woplTwoVoices = 0x02;
constexpr uint8_t woplBlank = 0x04;

// The entry's operators in file order.
enum WoplOperator { firstCarrier, firstModulator, secondCarrier, secondModulator };

// Four-operator voices by the connections of the leading chip channel (the first voice) and the
// second: which file operator each of ours takes, and our algorithm. The chip chains them as the
// first voice's modulator, its carrier, the second voice's modulator, its carrier, as ours run
// 3, 2, 1, 0. Two-and-two (connections 0, 1) is algorithm 4 as it stands. One plus two plus one
// (1, 1) has no chain of ours, but algorithm 5 is the same shape with the operators moved: the
// modulated pair goes to operators 1 and 0, the two lone carriers to 3 (keeping the feedback)
// and 2.
struct FourOperatorLayout {
  WoplOperator sources[4];
  uint8_t algorithm;
};
constexpr FourOperatorLayout fourOperatorLayouts[2][2] = {
    {{{secondCarrier, secondModulator, firstCarrier, firstModulator}, 2},
     {{secondCarrier, secondModulator, firstCarrier, firstModulator}, 4}},
    {{{secondCarrier, secondModulator, firstCarrier, firstModulator}, 3},
     {{secondModulator, firstCarrier, secondCarrier, firstModulator}, 5}},
};

// Operator registers in the order 0x20, 0x40, 0x60, 0x80, 0xE0.
OperatorRegisters registersInOrder(const uint8_t* bytes) {
  return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
}

int16_t bigEndian16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
}

bool woplBlankEntry(const uint8_t* entry) {
  return (entry[39] & woplBlank) != 0;
}

// A four-operator voice of the chip, given as its two voices: the first (C1, M1 and the 0xC0 of
// the leading channel, whose feedback is the voice's) and the second (C2, M2 and its connection).
void setFourOperators(Instrument& instrument, const VoiceRegisters& first,
                      const VoiceRegisters& second) {
  const OperatorRegisters* ops[4];
  ops[firstCarrier] = &first.carrier;
  ops[firstModulator] = &first.modulator;
  ops[secondCarrier] = &second.carrier;
  ops[secondModulator] = &second.modulator;
  const FourOperatorLayout& layout =
      fourOperatorLayouts[voiceConnection(first)][voiceConnection(second)];
  for (int i = 0; i < 4; ++i)
    instrument.operators[i] = operatorFromRegisters(*ops[layout.sources[i]]);
  // The chip takes the feedback of the leading channel only, on the first voice's modulator.
  instrument.feedback[1] = (first.feedbackConnection >> 1) & 7;
  instrument.feedback[0] = 0;
  instrument.algorithm = layout.algorithm;
}

// One entry into a complete instrument of ours.
void woplInstrument(const uint8_t* entry, Instrument& instrument) {
  const uint8_t flags = entry[39];
  OperatorRegisters ops[4];
  for (int i = 0; i < 4; ++i) ops[i] = registersInOrder(entry + 42 + 5 * i);
  VoiceRegisters first{ops[firstCarrier], ops[firstModulator], entry[40]};
  VoiceRegisters second{ops[secondCarrier], ops[secondModulator], entry[41]};
  setNameFromFile(instrument, entry, 32);
  const bool sameKey = bigEndian16(entry + 32) == bigEndian16(entry + 34);
  if ((flags & woplTwoVoices) && sameKey) {
    // Two voices on our two pairs, each keeping its own feedback. Of the mixed connections only
    // "pair 1 added, pair 0 chained" exists (algorithm 5), so the added voice goes to pair 1.
    if (voiceConnection(first) == 1 && voiceConnection(second) == 0) std::swap(first, second);
    setVoice(instrument, 0, first);
    setVoice(instrument, 1, second);
    const int added = voiceConnection(first) + voiceConnection(second);
    instrument.algorithm = static_cast<uint8_t>(4 + added);
  } else if ((flags & woplTwoVoices) == 0 && (flags & woplFourOperators)) {
    setFourOperators(instrument, first, second);
  } else {
    // A two-voice entry whose voices play different notes keeps its first voice only.
    setVoice(instrument, 0, first);
    instrument.algorithm = voiceConnection(first);
  }
}

// IBK and OP2: the magic, a fixed number of records holding a voice each, then as many names.
struct FixedBankLayout {
  InstrumentFileFormat format;
  std::string_view magic;
  int count;
  size_t recordBytes;
  size_t voiceOffset;  // where the voice starts in its record
  VoiceRegisters (*voice)(const uint8_t* bytes);
  size_t nameBytes;
  std::string_view instrumentsMessage;
  std::string_view namesMessage;
  std::string_view longMessage;
};

FileResult readFixedBank(const FixedBankLayout& layout, const uint8_t* data, size_t size,
                         InstrumentFileContent& content) {
  if (!startsWithMagic(data, size, layout.magic)) return {false, instrumentFormatMessage};
  const size_t count = static_cast<size_t>(layout.count);
  const size_t namesAt = layout.magic.size() + count * layout.recordBytes;
  const size_t end = namesAt + count * layout.nameBytes;
  if (size < namesAt) return {false, layout.instrumentsMessage};
  if (size < end) return {false, layout.namesMessage};
  if (size > end) return {false, layout.longMessage};
  BankSlots slots;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = data + layout.magic.size() + i * layout.recordBytes;
    Instrument& instrument = slots.next();
    instrument = twoOperatorInstrument(layout.voice(record + layout.voiceOffset));
    setNameFromFile(instrument, data + namesAt + i * layout.nameBytes, layout.nameBytes);
    slots.keepOrDrop();
  }
  return acceptedBank(layout.format, slots, content);
}

uint16_t littleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t littleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// An AdLib BNK operator of 13 one-byte fields into its registers; the flags count as set when
// not zero, as the chip's single bits.
OperatorRegisters adlibOperator(const uint8_t* p) {
  auto bit = [](uint8_t value, int shift) { return static_cast<uint8_t>((value != 0) << shift); };
  return {static_cast<uint8_t>(bit(p[9], 7) | bit(p[10], 6) | bit(p[5], 5) | bit(p[11], 4) |
                               (p[1] & 0x0F)),
          static_cast<uint8_t>((p[0] & 3) << 6 | (p[8] & 0x3F)),
          static_cast<uint8_t>((p[3] & 0x0F) << 4 | (p[6] & 0x0F)),
          static_cast<uint8_t>((p[4] & 0x0F) << 4 | (p[7] & 0x0F)), 0};
}

// A two- or four-operator voice whose registers run M1, 0xC0, C1 (and M2, 0xC0 or a spare byte,
// C2), as the AD/OPL records hold them.
void chainedRecordInstrument(const uint8_t* bytes, bool fourOperators, uint8_t secondConnection,
                             Instrument& instrument) {
  const VoiceRegisters first{registersInOrder(bytes + 6), registersInOrder(bytes), bytes[5]};
  if (!fourOperators) {
    instrument = twoOperatorInstrument(first);
    return;
  }
  const VoiceRegisters second{registersInOrder(bytes + 17), registersInOrder(bytes + 11),
                              secondConnection};
  setFourOperators(instrument, first, second);
}

}  // namespace

bool isBankFormat(InstrumentFileFormat format) {
  using enum InstrumentFileFormat;
  return format != own && format != hsc && format != sbi && format != opli;
}

std::string_view formatName(InstrumentFileFormat format) {
  // In the order of InstrumentFileFormat.
  static constexpr std::string_view names[] = {"ZAV",  "HSC",  "SBI", "OPLI", "IBK", "OP2",
                                               "WOPL", "TUNE", "BNK", "TMB",  "AD"};
  static_assert(std::size(names) == static_cast<size_t>(InstrumentFileFormat::ail) + 1);
  return names[static_cast<size_t>(format)];
}

bool isEmptySlot(const Instrument& instrument) {
  if (instrument.algorithm >= midiAlgorithm) return false;
  for (int op = 0; op < 4; ++op) {
    const OperatorSettings& s = instrument.operators[static_cast<size_t>(op)];
    if (carrierTable[instrument.algorithm][op] && s.volume > 0 && s.attack > 0) return false;
  }
  return true;
}

bool isAdlibBnk(const uint8_t* data, size_t size) {
  return size >= adlibBnkSignatureAt + adlibBnkSignature.size() &&
         startsWithMagic(data + adlibBnkSignatureAt, size - adlibBnkSignatureAt, adlibBnkSignature);
}

bool isTmbName(std::string_view path) {
  return hasExtension(path, ".TMB");
}

bool isAilName(std::string_view path) {
  return hasExtension(path, ".AD") || hasExtension(path, ".OPL");
}

void setNameFromFile(Instrument& instrument, const uint8_t* bytes, size_t capacity) {
  size_t length = 0;
  while (length < capacity && bytes[length] != 0) ++length;
  length = std::min<size_t>(length, instrumentNameCapacity);
  std::fill(std::begin(instrument.name), std::end(instrument.name), '\0');
  for (size_t i = 0; i < length; ++i) {
    instrument.name[i] = bytes[i] < 0x20 ? ' ' : static_cast<char>(bytes[i]);
  }
  while (length > 0 && instrument.name[length - 1] == ' ') instrument.name[--length] = '\0';
  instrument.nameLength = static_cast<uint8_t>(length);
}

FileResult readSbi(const uint8_t* data, size_t size, InstrumentFileContent& content) {
  const bool fourOperators = startsWithMagic(data, size, sbi4Magic);
  if (!fourOperators && !startsWithMagic(data, size, sbiMagic))
    return {false, instrumentFormatMessage};
  if (size < (fourOperators ? sbi4MinimumBytes : sbiMinimumBytes)) return {false, sbiShortMessage};
  if (size > (fourOperators ? sbi4Bytes : sbiBytes)) return {false, sbiLongMessage};
  std::vector<Instrument> instruments(1);
  if (fourOperators) {
    setFourOperators(instruments[0], sbiVoice(data + 36), sbiVoice(data + 47));
  } else {
    instruments[0] = twoOperatorInstrument(sbiVoice(data + 36));
  }
  setNameFromFile(instruments[0], data + 4, 32);
  return accepted(InstrumentFileFormat::sbi, instruments, content);
}

FileResult readOpli(const uint8_t* data, size_t size, InstrumentFileContent& content) {
  if (!startsWithMagic(data, size, opliMagic)) return {false, instrumentFormatMessage};
  if (size < opliBytes) return {false, opliShortMessage};
  if (size > opliBytes) return {false, opliLongMessage};
  std::vector<Instrument> instruments(1);
  // Even an entry marked blank loads: the one instrument of the file, silent or not.
  woplInstrument(data + 14, instruments[0]);
  return accepted(InstrumentFileFormat::opli, instruments, content);
}

FileResult readIbk(const uint8_t* data, size_t size, InstrumentFileContent& content) {
  static constexpr FixedBankLayout ibk{
      .format = InstrumentFileFormat::ibk,
      .magic = ibkMagic,
      .count = ibkInstrumentCount,
      .recordBytes = 16,
      .voiceOffset = 0,
      .voice = sbiVoice,
      .nameBytes = 9,
      .instrumentsMessage = ibkInstrumentsMessage,
      .namesMessage = ibkNamesMessage,
      .longMessage = ibkLongMessage,
  };
  return readFixedBank(ibk, data, size, content);
}

FileResult readOp2(const uint8_t* data, size_t size, InstrumentFileContent& content) {
  // The first voice only; the flags, fine tune, fixed note and note offset have no place here.
  static constexpr FixedBankLayout op2{
      .format = InstrumentFileFormat::op2,
      .magic = op2Magic,
      .count = op2InstrumentCount,
      .recordBytes = 36,
      .voiceOffset = 4,
      .voice = op2Voice,
      .nameBytes = 32,
      .instrumentsMessage = op2InstrumentsMessage,
      .namesMessage = op2NamesMessage,
      .longMessage = op2LongMessage,
  };
  return readFixedBank(op2, data, size, content);
}

FileResult readWopl(const uint8_t* data, size_t size, InstrumentFileContent& content) {
  if (!startsWithMagic(data, size, woplMagic)) return {false, instrumentFormatMessage};
  ByteReader in = makeByteReader(data, size, woplMagic.size());
  const uint16_t version = readU16le(in);
  // One read per statement: the operands of | are evaluated in no fixed order.
  const uint8_t melodicHigh = readU8(in);
  const uint16_t melodicBanks = static_cast<uint16_t>(melodicHigh << 8 | readU8(in));
  const uint8_t percussionHigh = readU8(in);
  const uint16_t percussionBanks = static_cast<uint16_t>(percussionHigh << 8 | readU8(in));
  skipBytes(in, 2);  // deep tremolo and vibrato, volume model: the chip's global settings
  if (!in.ok) return {false, woplHeaderMessage};
  if (version < 1 || version > 3) return {false, woplVersionMessage};
  const size_t banks = size_t{melodicBanks} + percussionBanks;
  if (version >= 2 && !skipBytes(in, banks * woplBankNameBytes))
    return {false, woplBankNamesMessage};
  const size_t entryBytes = woplEntryBytes + (version >= 3 ? woplDelayBytes : 0);
  const size_t entries = banks * woplBankInstruments;
  if (bytesLeft(in) < entries * entryBytes) return {false, woplInstrumentsMessage};
  if (bytesLeft(in) > entries * entryBytes) return {false, woplLongMessage};
  BankSlots slots;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* entry = data + in.pos + i * entryBytes;
    if (woplBlankEntry(entry)) {
      slots.skip();
      continue;
    }
    woplInstrument(entry, slots.next());
    slots.keepOrDrop();
  }
  return acceptedBank(InstrumentFileFormat::wopl, slots, content, woplEmptyMessage);
}

FileResult readAdlibBnk(const uint8_t* data, size_t size, InstrumentFileContent& content) {
  constexpr size_t headerBytes = 28, nameRecordBytes = 12, dataRecordBytes = 30;
  if (!isAdlibBnk(data, size)) return {false, instrumentFormatMessage};
  if (size < headerBytes) return {false, bnkHeaderMessage};
  const size_t records = littleEndian16(data + 10);
  const size_t namesAt = littleEndian32(data + 12);
  const size_t dataAt = littleEndian32(data + 16);
  if (namesAt > size || (size - namesAt) / nameRecordBytes < records)
    return {false, bnkNamesMessage};
  // The variant with version 0.0 does not keep the used flags; there every record counts.
  const bool flagsKept = data[0] != 0 || data[1] != 0;
  BankSlots slots;
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* record = data + namesAt + i * nameRecordBytes;
    if (flagsKept && record[2] == 0) {
      slots.skip();
      continue;
    }
    const size_t at = dataAt + size_t{littleEndian16(record)} * dataRecordBytes;
    if (dataAt > size || at > size || size - at < dataRecordBytes)
      return {false, bnkInstrumentsMessage};
    // Mode and voice number, the modulator's 13 fields, the carrier's, the two waves.
    const uint8_t* p = data + at;
    const uint8_t* modulator = p + 2;
    const uint8_t* carrier = p + 15;
    VoiceRegisters voice{
        adlibOperator(carrier), adlibOperator(modulator),
        static_cast<uint8_t>((modulator[2] & 7) << 1 | (modulator[12] != 0 ? 0 : 1))};
    voice.modulator.wave = p[28];
    voice.carrier.wave = p[29];
    Instrument& instrument = slots.next();
    instrument = twoOperatorInstrument(voice);
    setNameFromFile(instrument, record + 3, 9);
    slots.keepOrDrop();
  }
  return acceptedBank(InstrumentFileFormat::adlibBnk, slots, content);
}

FileResult readTmb(const uint8_t* data, size_t size, InstrumentFileContent& content) {
  if (size < tmbBytes) return {false, tmbShortMessage};
  if (size > tmbBytes) return {false, tmbLongMessage};
  BankSlots slots;
  for (size_t i = 0; i < tmbBytes / 13; ++i) {
    slots.next() = twoOperatorInstrument(sbiVoice(data + i * 13));
    slots.keepOrDrop();
  }
  return acceptedBank(InstrumentFileFormat::tmb, slots, content);
}

FileResult readAil(const uint8_t* data, size_t size, InstrumentFileContent& content) {
  constexpr size_t entryBytes = 6, twoOperatorBytes = 14, fourOperatorBytes = 25;
  // The table first, whole, so that a file without its end marker reads nothing.
  size_t entries = 0;
  for (;; ++entries) {
    const size_t at = entries * entryBytes;
    if (size - at < 2) return {false, ailTableMessage};
    if (data[at] == 0xFF && data[at + 1] == 0xFF) break;
    if (size - at < entryBytes) return {false, ailTableMessage};
  }
  BankSlots slots;
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = littleEndian32(data + i * entryBytes + 2);
    if (at > size || size - at < 2) return {false, ailTimbresMessage};
    const size_t length = littleEndian16(data + at);
    if (length != twoOperatorBytes && length != fourOperatorBytes) return {false, ailLengthMessage};
    if (size - at < length) return {false, ailTimbresMessage};
    // After the length and the transpose byte: M1, 0xC0, C1 (and M2, a spare byte, C2).
    const uint8_t* timbre = data + at + 3;
    chainedRecordInstrument(timbre, length == fourOperatorBytes,
                            static_cast<uint8_t>(timbre[5] >> 7), slots.next());
    slots.keepOrDrop();
  }
  return acceptedBank(InstrumentFileFormat::ail, slots, content);
}

FileResult readTuneInstruments(const uint8_t* data, size_t size, InstrumentFileContent& content) {
  auto source = std::make_unique<Tune>();
  const FileResult read = readTuneImage(data, size, {}, *source);
  if (!read.ok) return read;
  std::vector<Instrument> instruments;
  std::vector<int> places;
  // The instruments a save of the tune keeps: those it can sound with. The tune was read for
  // them alone, so they are moved out of it, riffs and all, rather than copied.
  for (int number = 1; number <= instrumentCount; ++number) {
    Instrument& instrument = source->instrument(number);
    if (!isAudible(instrument)) continue;
    instruments.push_back(std::move(instrument));
    places.push_back(number);
  }
  if (instruments.empty()) return {false, tuneWithoutInstrumentsMessage};
  content.format = InstrumentFileFormat::tuneFile;
  content.instruments = std::move(instruments);
  content.places = std::move(places);
  content.emptySlots = 0;
  return {true, instrumentLoadedMessage};
}

FileResult readAnyInstrumentImage(const uint8_t* data, size_t size, const Instrument& base,
                                  InstrumentFileContent& content, std::string_view path) {
  using Reader = FileResult (*)(const uint8_t*, size_t, InstrumentFileContent&);
  static constexpr std::pair<std::string_view, Reader> foreignReaders[] = {
      {sbiMagic, readSbi},   {sbi4Magic, readSbi},
      {opliMagic, readOpli}, {ibkMagic, readIbk},
      {op2Magic, readOp2},   {woplMagic, readWopl},
      {tuneMagic, readTuneInstruments},
  };
  // The length test comes first: 12 bytes are an HSC-Tracker instrument whatever they say.
  if (size != hscInstrumentFileBytes) {
    for (const auto& [magic, reader] : foreignReaders) {
      if (startsWithMagic(data, size, magic)) return reader(data, size, content);
    }
    if (isAdlibBnk(data, size)) return readAdlibBnk(data, size, content);
    // Those without a magic go by their name alone; a file that is not what its name says is
    // refused with the format's own message. The own form is known by its magic, whatever the
    // file is called.
    const bool ownMagic = startsWithMagic(data, size, instrumentMagic) ||
                          startsWithMagic(data, size, drumInstrumentMagic);
    if (!ownMagic && isTmbName(path)) return readTmb(data, size, content);
    if (!ownMagic && isAilName(path)) return readAil(data, size, content);
  }
  std::vector<Instrument> instruments(1);
  copyInstrumentSettings(base, instruments[0]);
  const FileResult result =
      readInstrumentImage(data, std::min(size, instrumentFileLimit), instruments[0]);
  if (!result.ok) return result;
  content.format =
      size == hscInstrumentFileBytes ? InstrumentFileFormat::hsc : InstrumentFileFormat::own;
  content.instruments = std::move(instruments);
  content.places.clear();
  content.emptySlots = 0;
  return result;
}

FileResult loadAnyInstrumentFile(const std::string& path, const Instrument& base,
                                 InstrumentFileContent& content) {
  std::vector<uint8_t> bytes;
  const ReadResult read = readRegularFile(path, bytes, foreignInstrumentFileLimit);
  // A longer file is read as far as the limit; its format's own checks then refuse it.
  if (!read.ok() && read.status != ReadStatus::tooLarge) {
    return {false, fileOpenErrorMessage, readFailureReason(read)};
  }
  return readAnyInstrumentImage(bytes.data(), bytes.size(), base, content, path);
}

OperatorRegisters registersFromOperator(const OperatorSettings& op) {
  return {static_cast<uint8_t>((op.tremolo & 1) << 7 | (op.vibrato & 1) << 6 |
                               (op.sustaining & 1) << 5 | (op.scaleRate & 1) << 4 |
                               (op.multiplier & 0x0F)),
          static_cast<uint8_t>((op.scaleLevel & 3) << 6 | ((63 - (op.volume & 0x3F)) & 0x3F)),
          static_cast<uint8_t>((op.attack & 0x0F) << 4 | (op.decay & 0x0F)),
          static_cast<uint8_t>(((15 - (op.sustain & 0x0F)) & 0x0F) << 4 | (op.release & 0x0F)),
          static_cast<uint8_t>(op.waveType & 7)};
}

namespace {

// Operator pair 0 or 1 of the instrument as a chip voice with the given connection.
VoiceRegisters voiceOfPair(const Instrument& instrument, int pair, int connection) {
  return {registersFromOperator(instrument.operators[static_cast<size_t>(2 * pair)]),
          registersFromOperator(instrument.operators[static_cast<size_t>(2 * pair + 1)]),
          static_cast<uint8_t>((instrument.feedback[pair] & 7) << 1 | (connection & 1))};
}

void appendName(std::vector<uint8_t>& out, const Instrument& instrument, size_t capacity) {
  const std::string_view name = instrument.nameText();
  for (size_t i = 0; i < capacity; ++i)
    out.push_back(i < name.size() && i + 1 < capacity ? static_cast<uint8_t>(name[i]) : 0);
}

void appendOperator(std::vector<uint8_t>& out, const OperatorRegisters& r) {
  out.insert(out.end(), {r.characteristic, r.level, r.attackDecay, r.sustainRelease, r.wave});
}

// One 62-byte WOPL entry: the inverse of woplInstrument for every FM algorithm of ours.
void appendWoplEntry(std::vector<uint8_t>& out, const Instrument& instrument) {
  appendName(out, instrument, 32);
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0});  // key offsets, velocity, detune, drum key
  const int algorithm = instrument.algorithm;
  VoiceRegisters first, second;
  uint8_t flags = 0;
  if (algorithm <= 1) {
    first = voiceOfPair(instrument, 0, algorithm);
  } else if (algorithm <= 3) {
    // The chip's four-operator chain, by the layout the reader uses; only the leading channel's
    // feedback exists there, which is ours of operators 3-4.
    flags = woplFourOperators;
    for (int c1 = 0; c1 < 2; ++c1) {
      for (int c2 = 0; c2 < 2; ++c2) {
        const FourOperatorLayout& layout = fourOperatorLayouts[c1][c2];
        if (layout.algorithm != algorithm) continue;
        OperatorRegisters* ops[4] = {&first.carrier, &first.modulator, &second.carrier,
                                     &second.modulator};
        for (int i = 0; i < 4; ++i)
          *ops[layout.sources[i]] =
              registersFromOperator(instrument.operators[static_cast<size_t>(i)]);
        first.feedbackConnection = static_cast<uint8_t>((instrument.feedback[1] & 7) << 1 | c1);
        second.feedbackConnection = static_cast<uint8_t>(c2);
      }
    }
  } else {
    // Ours play as two voices on one note, each with its own feedback: so they are written.
    flags = woplTwoVoices;
    first = voiceOfPair(instrument, 0, algorithm == 6 ? 1 : 0);
    second = voiceOfPair(instrument, 1, algorithm == 4 ? 0 : 1);
  }
  out.insert(out.end(), {flags, first.feedbackConnection, second.feedbackConnection});
  for (const OperatorRegisters* r :
       {&first.carrier, &first.modulator, &second.carrier, &second.modulator})
    appendOperator(out, *r);
}

void appendSbiRegisters(std::vector<uint8_t>& out, const VoiceRegisters& v) {
  const OperatorRegisters& m = v.modulator;
  const OperatorRegisters& c = v.carrier;
  out.insert(out.end(),
             {m.characteristic, c.characteristic, m.level, c.level, m.attackDecay, c.attackDecay,
              m.sustainRelease, c.sustainRelease, m.wave, c.wave, v.feedbackConnection});
}

}  // namespace

std::vector<uint8_t> writeSbiImage(const Instrument& instrument) {
  std::vector<uint8_t> out(sbiMagic.begin(), sbiMagic.end());
  appendName(out, instrument, 32);
  appendSbiRegisters(out, voiceOfPair(instrument, 0, instrument.algorithm));
  out.resize(sbiBytes, 0);
  return out;
}

std::vector<uint8_t> writeOpliImage(const Instrument& instrument) {
  std::vector<uint8_t> out(opliMagic.begin(), opliMagic.end());
  out.insert(out.end(), {2, 0, 0});  // version 2, melodic
  appendWoplEntry(out, instrument);
  return out;
}

std::vector<uint8_t> writeWoplImage(const std::vector<WoplGroup>& groups) {
  constexpr size_t bankSize = woplBankInstruments;
  size_t banks = 0;
  for (const WoplGroup& group : groups)
    banks += std::max<size_t>(1, (group.instruments.size() + bankSize - 1) / bankSize);
  std::vector<uint8_t> out(woplMagic.begin(), woplMagic.end());
  out.insert(out.end(), {2, 0, static_cast<uint8_t>(banks >> 8), static_cast<uint8_t>(banks), 0, 0,
                         0, 0});  // version 2, melodic banks, no percussion banks, flags
  size_t bank = 0;
  for (const WoplGroup& group : groups) {
    const size_t count = std::max<size_t>(1, (group.instruments.size() + bankSize - 1) / bankSize);
    for (size_t i = 0; i < count; ++i, ++bank) {
      for (size_t k = 0; k < 32; ++k)
        out.push_back(k < group.name.size() && k < 31 ? static_cast<uint8_t>(group.name[k]) : 0);
      out.push_back(static_cast<uint8_t>(bank & 0x7F));  // bank select LSB, MSB
      out.push_back(static_cast<uint8_t>((bank >> 7) & 0x7F));
    }
  }
  for (const WoplGroup& group : groups) {
    const size_t count = std::max<size_t>(1, (group.instruments.size() + bankSize - 1) / bankSize);
    for (size_t slot = 0; slot < count * bankSize; ++slot) {
      if (slot < group.instruments.size()) {
        appendWoplEntry(out, *group.instruments[slot]);
        continue;
      }
      const size_t at = out.size();
      out.resize(at + woplEntryBytes, 0);
      out[at + 39] = woplBlank;
    }
  }
  return out;
}
