// Instrument files: the own form, the HSC-Tracker form, and failures that keep the instrument.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/tune/tuneTestUtil.h"
#include "tune/foreignInstruments.h"
#include "tune/instrumentFile.h"
#include "tune/packing.h"

namespace {
using tunetest::bytes;

Instrument fourOperatorInstrument() {
  Instrument instrument;
  std::mt19937 random(9);
  tunetest::randomInstrument(instrument, random, false, true);
  instrument.algorithm = 5;
  instrument.operators[2].volume = 33;
  instrument.operators[3].attack = 7;
  return instrument;
}

FileResult load(const std::vector<uint8_t>& data, Instrument& target) {
  return readInstrumentImage(data.data(), data.size(), target);
}

TEST(InstrumentFile, RoundTripsTheOwnForm) {
  std::mt19937 random(10);
  for (int round = 0; round < 30; ++round) {
    Instrument source, target;
    tunetest::randomInstrument(source, random, round % 4 == 0, round % 2 == 0);
    const auto image = writeInstrumentImage(source);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 12), "ZAV INST V10");
    const FileResult result = load(image, target);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Instrument loaded");
    tunetest::expectInstrumentsEqual(source, target, "round " + std::to_string(round));
  }
}

TEST(InstrumentFile, EmptyNameAndMidi) {
  Instrument unnamed;
  unnamed.nameLength = 0;
  EXPECT_EQ(writeInstrumentImage(unnamed)[12], 0);

  Instrument midi;
  midi.algorithm = midiAlgorithm;
  midi.midiProgram = 5;
  const auto image = writeInstrumentImage(midi);
  EXPECT_EQ(image.size(), 12u + 5 + 1 + 5 + 1);
  Instrument target = fourOperatorInstrument();
  ASSERT_TRUE(load(image, target).ok);
  EXPECT_EQ(target.algorithm, midiAlgorithm);
  EXPECT_EQ(target.midiProgram, 5);
  EXPECT_FALSE(target.riff);
}

TEST(InstrumentFile, DrumsHaveAFormOfTheirOwn) {
  std::mt19937 random(11);
  for (int kind = drumBass; kind <= drumHiHat; ++kind) {
    Instrument source;
    tunetest::randomInstrument(source, random, false, kind == drumTom);
    source.algorithm = static_cast<uint8_t>(kind & 1);
    source.operators[2] = source.operators[3] = OperatorSettings{};
    source.drum = static_cast<uint8_t>(kind);
    const auto image = writeInstrumentImage(source);
    // The drum magic, the kind, then exactly the packed form of the same instrument as a voice.
    std::vector<uint8_t> expected;
    packInstrument(source, expected);
    expected.insert(expected.begin(), static_cast<uint8_t>(kind));
    expected.insert(expected.begin(), drumInstrumentMagic.begin(), drumInstrumentMagic.end());
    EXPECT_EQ(image, expected) << kind;
    Instrument target = fourOperatorInstrument();
    ASSERT_TRUE(load(image, target).ok) << kind;
    tunetest::expectInstrumentsEqual(source, target, "drum " + std::to_string(kind));
    EXPECT_EQ(target.drum, kind);
  }
  // A melodic voice loaded over a drum is a voice again, from the own form (which a voice keeps)
  // as from an HSC-Tracker image.
  Instrument voice = fourOperatorInstrument();
  const auto image = writeInstrumentImage(voice);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 12), "ZAV INST V10");
  Instrument target;
  target.drum = drumSnare;
  ASSERT_TRUE(load(image, target).ok);
  EXPECT_EQ(target.drum, drumNone);
  target.drum = drumTom;
  ASSERT_TRUE(load(std::vector<uint8_t>(12, 0x21), target).ok);
  EXPECT_EQ(target.drum, drumNone);
}

TEST(InstrumentFile, DamagedDrumFilesKeepTheInstrument) {
  Instrument drum;
  drum.drum = drumHiHat;
  const auto good = writeInstrumentImage(drum);
  auto kind = [&](uint8_t value) {
    auto image = good;
    image[12] = value;
    return image;
  };
  Instrument midi;
  midi.algorithm = midiAlgorithm;
  std::vector<uint8_t> midiDrum;
  packInstrument(midi, midiDrum);
  midiDrum.insert(midiDrum.begin(), uint8_t{drumSnare});
  midiDrum.insert(midiDrum.begin(), drumInstrumentMagic.begin(), drumInstrumentMagic.end());
  const std::vector<uint8_t> cases[] = {
      kind(0),
      kind(6),
      midiDrum,
      std::vector<uint8_t>(good.begin(), good.begin() + 13),
      std::vector<uint8_t>(good.begin(), good.end() - 1),
  };
  for (const auto& data : cases) {
    Instrument target = fourOperatorInstrument();
    const FileResult result = load(data, target);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "** ERROR: Instrument load error **");
    tunetest::expectInstrumentsEqual(target, fourOperatorInstrument(), "unchanged");
  }
}

TEST(InstrumentFile, TwelveBytesAreHscWhateverTheyRead) {
  Instrument target = fourOperatorInstrument();
  const OperatorSettings third = target.operators[2], fourth = target.operators[3];
  const uint8_t panning = target.panning[1];
  const auto hsc = bytes({0xA3, 0x51, 0x8A, 0x05, 0xF1, 0x72, 0x23, 0xE4, 0x0B, 0x02, 0x07, 0x99});
  ASSERT_TRUE(load(hsc, target).ok);
  EXPECT_TRUE(target.operators[0] == (OperatorSettings{1, 0, 1, 0, 3, 2, 53, 15, 1, 13, 3, 2}));
  EXPECT_TRUE(target.operators[1] == (OperatorSettings{0, 1, 0, 1, 1, 0, 58, 7, 2, 1, 4, 7}));
  EXPECT_EQ(target.feedback[0], 5);
  EXPECT_EQ(target.algorithm, 1);
  EXPECT_EQ(target.feedback[1], 0);
  EXPECT_EQ(target.detune, 0);
  EXPECT_EQ(target.volume, 64);
  EXPECT_EQ(target.riffSpeed, 6);
  EXPECT_EQ(target.nameLength, 0);
  EXPECT_FALSE(target.riff);
  EXPECT_TRUE(target.operators[2] == third);
  EXPECT_TRUE(target.operators[3] == fourth);
  EXPECT_EQ(target.panning[1], panning);

  // The length test comes first.
  auto magic = tunetest::bytesOf(instrumentMagic);
  Instrument other;
  ASSERT_TRUE(load(magic, other).ok);
  EXPECT_EQ(other.algorithm, 0);  // byte 8 is the blank before "V10"
  EXPECT_EQ(other.feedback[0], 16) << "0x20 >> 1: the byte is kept as it reads";
  EXPECT_EQ(other.operators[1].waveType, 0x31) << "byte 10, '1', whole";
}

TEST(InstrumentFile, TheTwelveByteImageKeepsEveryByte) {
  // Bytes the chip would mask are kept as read, so that the image saved again (and the legacy
  // form, which shares it) holds the bytes that were loaded.
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    uint8_t feedback, algorithm, wave0, wave1;
  };
  const std::vector<Case> cases = {
      {"wave byte 0x56", {0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x56, 0x02, 0}, 5, 0, 86, 2},
      {"feedback byte 16", {0, 0, 0, 0, 0, 0, 0, 0, 0x21, 0, 0, 0}, 16, 1, 0, 0},
      {"all 0xFF", std::vector<uint8_t>(12, 0xFF), 127, 1, 255, 255},
  };
  for (const Case& c : cases) {
    Instrument target;
    ASSERT_TRUE(load(c.image, target).ok) << c.what;
    EXPECT_EQ(target.feedback[0], c.feedback) << c.what;
    EXPECT_EQ(target.algorithm, c.algorithm) << c.what;
    EXPECT_EQ(target.operators[0].waveType, c.wave0) << c.what;
    EXPECT_EQ(target.operators[1].waveType, c.wave1) << c.what;
    uint8_t again[hscImageBytes];
    makeHscImage(target, again);
    EXPECT_EQ(std::vector<uint8_t>(again, again + hscImageBytes),
              std::vector<uint8_t>(c.image.begin(), c.image.begin() + hscImageBytes))
        << c.what;
    // The own form keeps whole wave bytes; its feedback field is a nibble.
    Instrument own;
    ASSERT_TRUE(load(writeInstrumentImage(target), own).ok);
    EXPECT_EQ(own.operators[0].waveType, c.wave0) << c.what;
    EXPECT_EQ(own.operators[1].waveType, c.wave1) << c.what;
    EXPECT_EQ(own.feedback[0], c.feedback & 0x0F) << c.what;
  }
}

TEST(InstrumentFile, FailuresKeepTheInstrument) {
  const auto good = writeInstrumentImage(fourOperatorInstrument());
  auto extra = good;
  extra.push_back(0);
  auto magicOnlyPlusOne = tunetest::bytesOf(instrumentMagic);
  magicOnlyPlusOne.push_back(3);
  Instrument plain;
  auto damagedRiff = writeInstrumentImage(plain);
  damagedRiff[12 + 1 + plain.nameLength] |= packedRiffBit;  // announces a riff that is not there
  struct Case {
    std::vector<uint8_t> data;
    const char* message;
  };
  const Case cases[] = {
      {extra, "** ERROR: Instrument load error **"},
      {magicOnlyPlusOne, "** ERROR: Instrument load error **"},
      {std::vector<uint8_t>(good.begin(), good.end() - 1), "** ERROR: Instrument load error **"},
      {damagedRiff, "** ERROR: Instrument load error **"},
      {bytes({1, 2, 3}), "** ERROR: Instrument format not recognised **"},
      {{}, "** ERROR: Instrument format not recognised **"},
      {tunetest::bytesOf(instrumentMagic.substr(0, 11)),
       "** ERROR: Instrument format not recognised **"},
      {tunetest::bytesOf("ZAV INST V12 and more"), "** ERROR: Instrument format not recognised **"},
  };
  for (const Case& c : cases) {
    Instrument target;
    setStartSound(target);
    ensureInstrumentRiff(target);
    target.riff->at(1, 0).effect = 4;
    const FileResult result = load(c.data, target);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    Instrument expected;
    setStartSound(expected);
    ensureInstrumentRiff(expected);
    expected.riff->at(1, 0).effect = 4;
    tunetest::expectInstrumentsEqual(target, expected, c.message);
  }
}

TEST(InstrumentFile, SavesAndLoadsThroughFiles) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zavInstrumentFile" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "bass.ins").string();
  const Instrument source = fourOperatorInstrument();
  EXPECT_EQ(saveInstrumentFile(path, source).message, "Instrument saved");
  InstrumentFileContent content;
  EXPECT_EQ(loadAnyInstrumentFile(path, Instrument{}, content).message, "Instrument loaded");
  ASSERT_EQ(content.instruments.size(), 1u);
  tunetest::expectInstrumentsEqual(source, content.instruments[0], "file");
  EXPECT_EQ(loadAnyInstrumentFile((dir / "none.ins").string(), Instrument{}, content).message,
            "** ERROR: File not found or file error! **");
  EXPECT_EQ(saveInstrumentFile((dir / "x" / "y.ins").string(), source).message,
            "** ERROR: Could not write file! **");
  std::filesystem::remove_all(dir);
}
}  // namespace
