// Instrument files of other programs: the same registers give the same instrument in every form,
// damaged files are refused at each field without touching what was read before, and the
// four-operator and two-voice mappings sound as the original chip programming does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chip/fmChip.h"
#include "replayer/replayer.h"
#include "tests/tune/foreignFixtures.h"
#include "tests/tune/tuneTestUtil.h"
#include "tune/foreignInstruments.h"
#include "tune/instrumentFile.h"

namespace {
using namespace foreign;

FileResult readAny(const std::vector<uint8_t>& data, InstrumentFileContent& content,
                   const Instrument& base = Instrument{}, std::string_view path = {}) {
  return readAnyInstrumentImage(data.data(), data.size(), base, content, path);
}

FileResult readNamed(const std::vector<uint8_t>& data, std::string_view path,
                     InstrumentFileContent& content) {
  return readAny(data, content, Instrument{}, path);
}

// The instrument at that place of its file, or null when the file left it out.
const Instrument* atPlace(const InstrumentFileContent& content, int place) {
  for (size_t i = 0; i < content.instruments.size(); ++i)
    if (content.place(i) == place) return &content.instruments[i];
  return nullptr;
}

// The instrument the 12-byte image of the voice gives when read into a fresh instrument.
Instrument fromHsc(const Voice& voice) {
  Instrument instrument;
  const auto image = hscImage(voice);
  EXPECT_TRUE(readInstrumentImage(image.data(), image.size(), instrument).ok);
  return instrument;
}

TEST(ForeignInstruments, TheSameRegistersGiveTheSameInstrumentInEveryForm) {
  std::mt19937 random(16);
  for (int round = 0; round < 40; ++round) {
    const Voice voice = randomVoice(random), other = randomVoice(random);
    const Instrument expected = fromHsc(voice);
    const std::string trace = "round " + std::to_string(round);

    WoplEntry twoOperator{"", 0, voice, other};
    // Two voices on different notes keep the first voice alone.
    WoplEntry twoVoicesApart{"", 0x02, voice, other, 0, 12};
    const uint16_t op2Flags = static_cast<uint16_t>(round % 8);  // fixed note, two voices: ignored
    // A bank leaves out a slot that cannot sound; a single instrument loads whatever it is.
    const bool empty = isEmptySlot(expected);
    struct Form {
      const char* name;
      std::vector<uint8_t> file;
      int place;  // in a bank; 0 for a single instrument
    };
    const Voice audible = audibleVoice(0, 1, 1);
    const Form forms[] = {
        {"x.sbi", sbiFile("", voice), 0},
        {"x.ibk", ibkFile({{"", audible}, {"", voice}}), 2},
        {"x.op2", op2File({{"", audible, voice}, {"", voice, other, op2Flags}}), 2},
        {"x.wopl", woplFile(2, 1, 0, {{"", 0, audible, other}, twoOperator}), 2},
        {"x.wopl v3", woplFile(3, 1, 1, {twoVoicesApart}), 1},
        {"x.opli", opliFile(twoOperator), 0},
        {"x.bnk", adlibBnkFile({{"", audible}, {"", voice}}), 2},
        {"x.tmb", tmbFile({audible, other, voice}), 3},
        {"x.ad", ailFile({{false, audible, other}, {false, voice, other}}), 2},
    };
    for (const Form& form : forms) {
      InstrumentFileContent content;
      ASSERT_TRUE(readNamed(form.file, form.name, content).ok) << form.name;
      const Instrument* read =
          form.place == 0 ? &content.instruments.front() : atPlace(content, form.place);
      if (form.place != 0 && empty) {
        EXPECT_EQ(read, nullptr) << trace << " " << form.name;
        continue;
      }
      ASSERT_NE(read, nullptr) << trace << " " << form.name;
      tunetest::expectInstrumentsEqual(*read, expected, trace + " " + form.name);
    }
  }
}

TEST(ForeignInstruments, RegisterBitsMapOntoTheOperatorFields) {
  // Carrier: tremolo, sustaining, multiple 5; scale level 2, attenuation 10; attack 12 decay 3;
  // sustain level 4 (our sustain 11), release 7; wave 6 with stray high bits.
  const Voice voice{{0x51, 0x3F, 0x12, 0xF0, 0x00}, {0xA5, 0x8A, 0xC3, 0x47, 0xFE}, 0xFB};
  InstrumentFileContent content;
  ASSERT_TRUE(readAny(sbiFile("Bell", voice), content).ok);
  const Instrument& bell = content.instruments[0];
  EXPECT_TRUE(bell.operators[0] == (OperatorSettings{1, 0, 1, 0, 5, 2, 53, 12, 3, 11, 7, 6}));
  EXPECT_TRUE(bell.operators[1] == (OperatorSettings{0, 1, 0, 1, 1, 0, 0, 1, 2, 0, 0, 0}));
  EXPECT_EQ(bell.feedback[0], 5) << "0xC0 bits 3-1; the output bits above are not feedback";
  EXPECT_EQ(bell.algorithm, 1);
  EXPECT_EQ(bell.nameText(), "Bell");
  // Everything else is a cleared instrument's.
  EXPECT_EQ(bell.volume, 64);
  EXPECT_EQ(bell.riffSpeed, 6);
  EXPECT_EQ(bell.panning[0], 0);
  EXPECT_TRUE(bell.operators[2] == OperatorSettings{});
  EXPECT_FALSE(bell.riff);
}

TEST(ForeignInstruments, NamesAreCutAtTheirEndAndCleaned) {
  struct Case {
    std::string stored;
    const char* expected;
  };
  const Case cases[] = {
      {"Piano", "Piano"},
      {std::string("Horn\0junk", 9), "Horn"},
      {"A name much longer than twenty-four", "A name much longer than"},
      {"Exactly twenty-four char", "Exactly twenty-four char"},
      {"Tab\there  ", "Tab here"},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    InstrumentFileContent content;
    ASSERT_TRUE(readAny(sbiFile(c.stored, Voice{}), content).ok);
    EXPECT_EQ(content.instruments[0].nameText(), c.expected) << c.stored;
  }
  // IBK and BNK names are 9 bytes; OP2 and WOPL names 32, cut to 24.
  const Voice voice = audibleVoice(0, 1, 1);
  InstrumentFileContent content;
  ASSERT_TRUE(readAny(ibkFile({{"BASSDRUM1", voice}, {"Snare", voice}, {"", voice}}), content).ok);
  EXPECT_EQ(content.instruments[0].nameText(), "BASSDRUM1");
  EXPECT_EQ(content.instruments[1].nameText(), "Snare");
  EXPECT_EQ(content.instruments[2].nameText(), "");
  ASSERT_TRUE(readAny(adlibBnkFile({{"BASSDRUM1", voice}, {"Snare", voice}}), content).ok);
  EXPECT_EQ(content.instruments[0].nameText(), "BASSDRUM1");
  EXPECT_EQ(content.instruments[1].nameText(), "Snare");
}

TEST(ForeignInstruments, BanksListTheirInstrumentsInOrder) {
  std::mt19937 random(3);
  const Voice a = randomAudibleVoice(random), b = randomAudibleVoice(random),
              c = randomAudibleVoice(random);
  InstrumentFileContent content;
  ASSERT_TRUE(readAny(ibkFile({{"one", a}, {"two", b}}), content).ok);
  EXPECT_EQ(content.format, InstrumentFileFormat::ibk);
  EXPECT_EQ(content.instruments.size(), 2u) << "the 126 empty slots are left out";
  EXPECT_EQ(content.emptySlots, 126u);
  EXPECT_TRUE(isBankFormat(content.format));

  ASSERT_TRUE(readAny(op2File({{"Acoustic Grand Piano", a, b}}), content).ok);
  EXPECT_EQ(content.format, InstrumentFileFormat::op2);
  EXPECT_EQ(content.instruments.size(), 1u);
  EXPECT_EQ(content.instruments[0].nameText(), "Acoustic Grand Piano");

  // WOPL: blank entries are left out; melodic banks come before percussion banks; version 3
  // entries are 66 bytes apart.
  std::vector<WoplEntry> entries(256 + 3);
  for (auto& entry : entries) entry.flags = 0x04;
  entries[0] = {"first", 0, a, b};
  entries[127] = {"last melodic", 0, b, a};
  entries[256 + 2] = {"kick", 0, c, c};
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(readAny(woplFile(version, 2, 1, entries), content).ok);
    EXPECT_EQ(content.format, InstrumentFileFormat::wopl);
    ASSERT_EQ(content.instruments.size(), 3u);
    EXPECT_EQ(content.instruments[0].nameText(), "first");
    EXPECT_EQ(content.instruments[1].nameText(), "last melodic");
    EXPECT_EQ(content.instruments[2].nameText(), "kick");
    EXPECT_EQ(content.places, (std::vector<int>{1, 128, 256 + 3}));
    tunetest::expectInstrumentsEqual(
        content.instruments[2],
        [&] {
          Instrument expected = fromHsc(c);
          setNameFromFile(expected, reinterpret_cast<const uint8_t*>("kick"), 4);
          return expected;
        }(),
        "kick");
  }

  // Single-instrument forms are not banks; an OPLI marked blank still loads.
  WoplEntry blank{"quiet", 0x04, a, b};
  ASSERT_TRUE(readAny(opliFile(blank), content).ok);
  EXPECT_EQ(content.format, InstrumentFileFormat::opli);
  EXPECT_FALSE(isBankFormat(content.format));
  EXPECT_EQ(content.instruments.size(), 1u);
}

TEST(ForeignInstruments, DamagedFilesAreRefusedAtEachFieldAndChangeNothing) {
  const Voice voice = audibleVoice(0, 3, 1);
  const auto sbi = sbiFile("Organ", voice);
  const auto ibk = ibkFile({{"Organ", voice}});
  const auto op2 = op2File({{"Organ", voice, voice}});
  const auto wopl2 = woplFile(2, 1, 1, {{"Organ", 0, voice, voice}});
  const auto wopl3 = woplFile(3, 1, 0, {{"Organ", 0, voice, voice}});
  const auto opli = opliFile({"Organ", 0, voice, voice});
  const auto sbi4 = sbi4File("Organ", voice, voice);
  const auto bnk = adlibBnkFile({{"Organ", voice}, {"Flute", voice}});
  const auto tmb = tmbFile({voice});
  const auto ail = ailFile({{false, voice, voice}, {true, voice, voice}});
  auto cut = [](std::vector<uint8_t> file, size_t size) {
    file.resize(size);
    return file;
  };
  auto grown = [](std::vector<uint8_t> file) {
    file.push_back(0);
    return file;
  };
  auto patched = [](std::vector<uint8_t> file, size_t at, uint8_t value) {
    file[at] = value;
    return file;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string_view message;
    const char* path = "";
  };
  // The AD file: table entries at 0 and 6, the marker at 12, the four-operator timbre at 14
  // (25 bytes), the two-operator one at 39 (14 bytes).
  const Case cases[] = {
      {"SBI name cut", cut(sbi, 20), sbiShortMessage},
      {"four-operator SBI second voice cut", cut(sbi4, 57), sbiShortMessage},
      {"four-operator SBI past its end", cut(sbi4, sbi4Bytes + 1), sbiLongMessage},
      {"BNK header cut", cut(bnk, 27), bnkHeaderMessage},
      {"BNK names cut", cut(bnk, 28 + 12 + 5), bnkNamesMessage},
      {"BNK name offset past the file", patched(bnk, 15, 0x40), bnkNamesMessage},
      {"BNK record count past the file", patched(bnk, 11, 0x10), bnkNamesMessage},
      {"BNK data cut", cut(bnk, bnk.size() - 1), bnkInstrumentsMessage},
      {"BNK data index past the file", patched(bnk, 28 + 12, 9), bnkInstrumentsMessage},
      {"BNK data offset past the file", patched(bnk, 19, 0x80), bnkInstrumentsMessage},
      {"BNK all unused", patched(patched(bnk, 28 + 2, 0), 28 + 12 + 2, 0), bankOnlyEmptyMessage},
      {"TMB cut", cut(tmb, tmbBytes - 1), tmbShortMessage, "x.TMB"},
      {"TMB past its end", grown(tmb), tmbLongMessage, "x.tmb"},
      {"TMB all empty", tmbFile({}), bankOnlyEmptyMessage, "x.tmb"},
      {"AD table without its end", cut(ail, 11), ailTableMessage, "x.ad"},
      {"AD table entry cut", cut(ail, 4), ailTableMessage, "x.AD"},
      {"AD timbre offset past the file", patched(ail, 5, 0x10), ailTimbresMessage, "x.opl"},
      {"AD timbre cut", cut(ail, ail.size() - 1), ailTimbresMessage, "x.ad"},
      {"AD timbre length odd", patched(ail, 14, 20), ailLengthMessage, "x.opl"},
      {"AD timbre length past the file", patched(ail, 39, 25), ailTimbresMessage, "x.ad"},
      {"SBI registers cut", cut(sbi, 46), sbiShortMessage},
      {"SBI past its end", grown(sbi), sbiLongMessage},
      {"SBI magic only", cut(sbi, 4), sbiShortMessage},
      {"SBI magic wrong", patched(sbi, 3, 0x1B), instrumentFormatMessage},
      {"IBK instruments cut", cut(ibk, 4 + 16 * 100 + 5), ibkInstrumentsMessage},
      {"IBK names cut", cut(ibk, ibkBytes - 1), ibkNamesMessage},
      {"IBK past its end", grown(ibk), ibkLongMessage},
      {"OP2 instruments cut", cut(op2, 8 + 36 * 175 - 1), op2InstrumentsMessage},
      {"OP2 names cut", cut(op2, 8 + 36 * 175 + 32 * 100), op2NamesMessage},
      {"OP2 past its end", grown(op2), op2LongMessage},
      {"WOPL header cut", cut(wopl2, 16), woplHeaderMessage},
      {"WOPL version 0", patched(wopl2, 11, 0), woplVersionMessage},
      {"WOPL version 4", patched(wopl2, 11, 4), woplVersionMessage},
      {"WOPL bank names cut", cut(wopl2, 19 + 34 + 10), woplBankNamesMessage},
      {"WOPL counts past the file", patched(wopl2, 13, 0xFF), woplBankNamesMessage},
      {"WOPL instruments cut", cut(wopl2, wopl2.size() - 62), woplInstrumentsMessage},
      {"WOPL v3 entries read as 62 bytes", patched(wopl3, 11, 2), woplLongMessage},
      {"WOPL v2 entries read as 66 bytes", patched(wopl2, 11, 3), woplInstrumentsMessage},
      {"WOPL past its end", grown(wopl3), woplLongMessage},
      {"WOPL without banks", woplFile(2, 0, 0, {}), woplEmptyMessage},
      {"WOPL all blank", woplFile(1, 1, 0, {}), woplEmptyMessage},
      {"OPLI cut", cut(opli, opliBytes - 1), opliShortMessage},
      {"OPLI past its end", grown(opli), opliLongMessage},
  };
  for (const Case& c : cases) {
    InstrumentFileContent content;
    content.format = InstrumentFileFormat::hsc;
    content.instruments.resize(2);
    content.instruments[1].volume = 17;
    const FileResult result = readNamed(c.file, c.path, content);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_EQ(result.message, c.message) << c.what;
    EXPECT_EQ(content.format, InstrumentFileFormat::hsc) << c.what;
    ASSERT_EQ(content.instruments.size(), 2u) << c.what;
    EXPECT_EQ(content.instruments[1].volume, 17) << c.what;
  }
}

TEST(ForeignInstruments, BanksSkipEmptySlotsAndKeepThePlacesOfTheRest) {
  const Voice sound = audibleVoice(0, 2, 1);
  Voice silent = sound;  // the carrier fully attenuated
  silent.carrier[1] |= 0x3F;
  Voice neverStarts = sound;  // the carrier never attacks
  neverStarts.carrier[2] &= 0x0F;
  Voice additive = silent;  // the carrier is silent, but the modulator is heard too
  additive.feedbackConnection |= 1;
  InstrumentFileContent content;
  ASSERT_TRUE(
      readAny(
          ibkFile({{"", Voice{}}, {"", silent}, {"two", sound}, {"", neverStarts}, {"", additive}}),
          content)
          .ok);
  EXPECT_EQ(content.places, (std::vector<int>{3, 5}));
  EXPECT_EQ(content.emptySlots, 126u);
  EXPECT_EQ(content.instruments[0].nameText(), "two");

  // A four-operator slot sounds through its carriers only (algorithm 2: operator 1).
  Voice mute = sound;
  mute.carrier[1] |= 0x3F;
  ASSERT_TRUE(readAny(opliFile({"", 0x01, sound, mute}), content).ok) << "a single one loads";
  EXPECT_TRUE(isEmptySlot(content.instruments[0]));
  ASSERT_TRUE(readAny(opliFile({"", 0x01, mute, sound}), content).ok);
  EXPECT_FALSE(isEmptySlot(content.instruments[0]));

  // A bank of empty slots only is refused: there is nothing to choose or import.
  EXPECT_EQ(readAny(ibkFile({{"", silent}}), content).message, bankOnlyEmptyMessage);
  Instrument midi;
  midi.algorithm = midiAlgorithm;
  EXPECT_FALSE(isEmptySlot(midi));
}

// Every four-operator form gives the instrument of the WOPL entry of the same registers, whose
// sound is compared with the chip's above.
TEST(ForeignInstruments, FourOperatorFormsShareTheWoplMapping) {
  std::mt19937 random(44);
  for (int connections = 0; connections < 4; ++connections) {
    Voice first = randomAudibleVoice(random), second = randomAudibleVoice(random);
    first.feedbackConnection =
        static_cast<uint8_t>((first.feedbackConnection & 0x0E) | (connections & 1));
    second.feedbackConnection = static_cast<uint8_t>(connections >> 1);
    InstrumentFileContent wopl;
    ASSERT_TRUE(readAny(opliFile({"", 0x01, first, second}), wopl).ok);
    const std::string trace = "connections " + std::to_string(connections);
    struct Form {
      const char* path;
      std::vector<uint8_t> file;
    };
    const Form forms[] = {
        {"x.sbi", sbi4File("", first, second)},
        {"x.opl", ailFile({{true, first, second}})},
    };
    for (const Form& form : forms) {
      InstrumentFileContent content;
      ASSERT_TRUE(readNamed(form.file, form.path, content).ok) << form.path;
      tunetest::expectInstrumentsEqual(content.instruments.front(), wopl.instruments.front(),
                                       trace + " " + form.path);
    }
  }
}

// What the writers put out reads back as the same instrument, for every FM algorithm of ours:
// the operators, the algorithm, the feedback the chip hears and the name.
TEST(ForeignInstruments, WrittenFilesReadBackAsTheSameInstruments) {
  std::mt19937 random(7);
  auto field = [&](int limit) { return static_cast<uint8_t>(random() % (limit + 1)); };
  std::vector<Instrument> sources(21);
  for (size_t i = 0; i < sources.size(); ++i) {
    Instrument& source = sources[i];
    source.algorithm = static_cast<uint8_t>(i % 7);
    for (OperatorSettings& op : source.operators) {
      op = {field(1),
            field(1),
            field(1),
            field(1),
            field(15),
            field(3),
            static_cast<uint8_t>(1 + field(62)),
            static_cast<uint8_t>(1 + field(14)),
            field(15),
            field(15),
            field(15),
            field(7)};
    }
    source.feedback[0] = field(7);
    source.feedback[1] = field(7);
    const std::string name = "Sound " + std::to_string(i);
    std::copy(name.begin(), name.end(), source.name);
    source.nameLength = static_cast<uint8_t>(name.size());
    source.volume = 40;  // not held by the formats: the read ones have a cleared one's
    source.detune = 3;
  }
  auto expectedOf = [](const Instrument& source) {
    Instrument expected;
    expected.algorithm = source.algorithm;
    const int operators = source.algorithm <= 1 ? 2 : 4;
    for (int op = 0; op < operators; ++op) expected.operators[op] = source.operators[op];
    expected.feedback[0] = source.algorithm == 2 || source.algorithm == 3 ? 0 : source.feedback[0];
    expected.feedback[1] = source.algorithm <= 1 ? 0 : source.feedback[1];
    setNameFromFile(expected, reinterpret_cast<const uint8_t*>(source.name), source.nameLength);
    return expected;
  };

  // 150 instruments in two groups: three banks, the rest of each bank blank.
  std::vector<WoplGroup> groups(2);
  groups[0].name = "Leads";
  for (int i = 0; i < 130; ++i) groups[0].instruments.push_back(&sources[i % sources.size()]);
  groups[1].name = "Pads";
  for (int i = 0; i < 20; ++i) groups[1].instruments.push_back(&sources[i % sources.size()]);
  InstrumentFileContent content;
  ASSERT_TRUE(readAny(writeWoplImage(groups), content).ok);
  ASSERT_EQ(content.instruments.size(), 150u);
  EXPECT_EQ(content.place(130), 256 + 1) << "a group starts a bank";
  for (size_t i = 0; i < 150; ++i) {
    const Instrument& source = sources[(i < 130 ? i : i - 130) % sources.size()];
    tunetest::expectInstrumentsEqual(content.instruments[i], expectedOf(source),
                                     "WOPL " + std::to_string(i));
  }
  for (const Instrument& source : sources) {
    const std::string trace = "algorithm " + std::to_string(source.algorithm);
    ASSERT_TRUE(readAny(writeOpliImage(source), content).ok) << trace;
    tunetest::expectInstrumentsEqual(content.instruments[0], expectedOf(source), "OPLI " + trace);
    if (source.algorithm > 1) continue;
    ASSERT_TRUE(readAny(writeSbiImage(source), content).ok) << trace;
    tunetest::expectInstrumentsEqual(content.instruments[0], expectedOf(source), "SBI " + trace);
  }
}

TEST(ForeignInstruments, OwnAndHscFormsReadIntoACopyOfTheBase) {
  Instrument base;
  base.operators[3].attack = 9;
  base.panning[1] = 2;
  // Twelve bytes are an HSC-Tracker instrument even when they start with a foreign magic.
  auto twelve = sbiFile("", Voice{});
  twelve.resize(12);
  InstrumentFileContent content;
  ASSERT_TRUE(readAny(twelve, content, base).ok);
  EXPECT_EQ(content.format, InstrumentFileFormat::hsc);
  EXPECT_EQ(content.instruments[0].operators[3].attack, 9);
  EXPECT_EQ(content.instruments[0].panning[1], 2);

  Instrument own;
  own.algorithm = 5;
  own.operators[2].volume = 44;
  ensureInstrumentRiff(own);
  own.riff->at(1, 0).effect = 3;
  const auto image = writeInstrumentImage(own);
  ASSERT_TRUE(readAny(image, content, base).ok);
  EXPECT_EQ(content.format, InstrumentFileFormat::own);
  tunetest::expectInstrumentsEqual(content.instruments[0], own, "own form");
  // The formats known by their names alone do not take a file that says what it is.
  own.drum = drumSnare;
  own.algorithm = 0;
  const auto drumImage = writeInstrumentImage(own);
  for (const std::string_view path : {"x.ad", "x.OPL", "x.tmb"}) {
    ASSERT_TRUE(readAny(image, content, base, path).ok) << path;
    EXPECT_EQ(content.format, InstrumentFileFormat::own) << path;
    ASSERT_TRUE(readAny(drumImage, content, base, path).ok) << path;
    EXPECT_EQ(content.format, InstrumentFileFormat::own) << path;
    EXPECT_EQ(content.instruments[0].drumKind(), drumSnare) << path;
  }

  const auto unknown = tunetest::bytesOf("neither a magic nor twelve bytes");
  EXPECT_EQ(readAny(unknown, content).message, instrumentFormatMessage);
  EXPECT_EQ(content.format, InstrumentFileFormat::own) << "unchanged";
}

// The sound of a foreign voice, programmed as its own program would (straight chip registers on
// the first four-operator pair, chip channels 0 and 3), against our instrument played by the
// replayer on channel 0, which owns the same two chip channels.
class ForeignSound : public ::testing::Test {
 protected:
  void SetUp() override {
    reference = std::make_unique<FmChip>(48000);
    ours = std::make_unique<FmChip>(48000);
    // Both chips start from the replayer's start-up writes.
    replayer.startUp(reference.get());
    replayer.startUp(ours.get());
  }
  void TearDown() override {
    replayer.channels[0].instrument = nullptr;
    replayer.startUp(nullptr);
  }

  static void writeOperator(FmChip& chip, int slot, const Operator& op) {
    for (int r = 0; r < 5; ++r) {
      static constexpr uint16_t bases[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
      chip.writeRegister(static_cast<uint16_t>(bases[r] + slot), op[r]);
    }
  }
  // A voice on chip channel 0 (slots 0, 3) or 3 (slots 8, 11), both speakers.
  void writeVoice(int chipChannel, const Voice& voice) {
    const int modulatorSlot = chipChannel == 0 ? 0x00 : 0x08;
    writeOperator(*reference, modulatorSlot, voice.modulator);
    writeOperator(*reference, modulatorSlot + 3, voice.carrier);
    reference->writeRegister(static_cast<uint16_t>(0xC0 + chipChannel),
                             static_cast<uint8_t>(0x30 | voice.feedbackConnection));
  }
  void keyOn(int chipChannel) {
    const uint16_t frequency = noteFrequencies[note];
    reference->writeRegister(static_cast<uint16_t>(0xA0 + chipChannel),
                             static_cast<uint8_t>(frequency & 0xFF));
    reference->writeRegister(static_cast<uint16_t>(0xB0 + chipChannel),
                             static_cast<uint8_t>(0x20 | frequency >> 8 | octave << 2));
  }
  void playOurs(Instrument& instrument) {
    replayer.channels[0].instrument = &instrument;
    replayer.programInstrument(0);
    replayer.channels[0].retriggerPending = 1;
    replayer.noteOn(0, octave, note);
  }
  static std::vector<int16_t> render(FmChip& chip) {
    std::vector<int16_t> frames;
    for (int i = 0; i < 4000; ++i) {
      int16_t left, right;
      chip.sample(left, right);
      frames.push_back(left);
      frames.push_back(right);
    }
    return frames;
  }

  std::unique_ptr<FmChip> reference, ours;
  int octave = 4, note = 5;
};

TEST_F(ForeignSound, WoplVoicesSoundAsTheChipPlaysThem) {
  struct Case {
    const char* what;
    uint8_t flags;
    uint8_t connection1, connection2;
    uint8_t algorithm;  // what our instrument becomes
  };
  const Case cases[] = {
      {"two operators, FM", 0x00, 0, 1, 0},       {"two operators, added", 0x00, 1, 0, 1},
      {"four operators FM-FM", 0x01, 0, 0, 2},    {"four operators AM-FM", 0x01, 1, 0, 3},
      {"four operators FM-AM", 0x01, 0, 1, 4},    {"four operators AM-AM", 0x01, 1, 1, 5},
      {"two voices FM and FM", 0x02, 0, 0, 4},    {"two voices FM and added", 0x02, 0, 1, 5},
      {"two voices added and FM", 0x02, 1, 0, 5}, {"two voices both added", 0x02, 1, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Different multiples and feedback per voice, so that a swapped operator would be heard.
    const Voice first = audibleVoice(c.connection1, 5, 1);
    const Voice second = audibleVoice(c.connection2, 3, 3);
    InstrumentFileContent content;
    ASSERT_TRUE(readAny(opliFile({"", c.flags, first, second}), content).ok);
    Instrument& instrument = content.instruments[0];
    EXPECT_EQ(instrument.algorithm, c.algorithm);

    if (c.flags == 0x00) {
      writeVoice(3, first);
      keyOn(3);
    } else if (c.flags == 0x01) {
      reference->writeRegister(0x104, 0x01);
      writeVoice(0, first);
      writeVoice(3, second);
      keyOn(0);
      keyOn(3);
    } else {
      writeVoice(0, first);
      writeVoice(3, second);
      keyOn(0);
      keyOn(3);
    }
    playOurs(instrument);
    const auto expected = render(*reference);
    const auto heard = render(*ours);
    int loud = 0;
    for (int16_t s : expected) loud = std::max(loud, std::abs(int{s}));
    EXPECT_GT(loud, 1000) << "the voice must be heard for the comparison to mean anything";
    EXPECT_TRUE(heard == expected);
  }
}

TEST_F(ForeignSound, SbiAndOp2VoicesSoundAsTheChipPlaysThem) {
  const Voice voice = audibleVoice(0, 6, 2);
  for (const auto& file :
       {sbiFile("x", voice), op2File({{"x", voice, audibleVoice(1, 0, 1), 4}})}) {
    SetUp();
    InstrumentFileContent content;
    ASSERT_TRUE(readAny(file, content).ok);
    writeVoice(3, voice);
    keyOn(3);
    playOurs(content.instruments[0]);
    EXPECT_TRUE(render(*ours) == render(*reference)) << formatName(content.format);
  }
}

}  // namespace
