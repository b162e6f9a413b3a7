// Packed grids, operators and instruments: round trips, byte-level cases and damaged data.
#include <gtest/gtest.h>

#include "tests/tune/tuneTestUtil.h"
#include "tune/packing.h"

namespace {
using tunetest::bytes;

std::vector<uint8_t> pack(const Grid& grid) {
  std::vector<uint8_t> out;
  packPattern(grid, out);
  return out;
}

TEST(PackPattern, RoundTripsGeneratedGrids) {
  std::mt19937 random(1);
  for (int fill : {0, 1, 20, 60, 100}) {
    for (int round = 0; round < 20; ++round) {
      Grid grid, back;
      tunetest::fillGrid(grid, random, fill);
      const auto packed = pack(grid);
      EXPECT_LE(packed.size(), maxPackedGridBytes);
      ByteReader in = makeByteReader(packed.data(), packed.size());
      if (packed.empty()) {
        EXPECT_FALSE(grid.hasItems());
        continue;
      }
      ASSERT_TRUE(unpackPattern(in, back));
      EXPECT_TRUE(atEnd(in));
      tunetest::expectGridsEqual(grid, back, "fill " + std::to_string(fill));
    }
  }
}

TEST(PackPattern, FullGridStaysWithinTheBound) {
  Grid grid;
  for (int line = 0; line < gridLines; ++line) {
    for (int channel = 0; channel < gridChannels; ++channel) {
      // A different instrument on every line, so none is carried by the note byte.
      grid.at(line, channel) = {0x31, static_cast<uint8_t>(1 + line % 2), 1, 2};
    }
  }
  // A line byte and nine items of channel byte, note, instrument, effect and param.
  EXPECT_EQ(pack(grid).size(), 64u * (1 + 9 * 5));
  EXPECT_LE(pack(grid).size(), maxPackedGridBytes);
}

TEST(PackPattern, ByteLevelCases) {
  Grid grid;
  grid.at(0, 0) = {0x31, 5, 0, 0};
  grid.at(0, 3) = {0, 0, 0, 44};    // a lone param is not stored
  grid.at(1, 0) = {0x32, 5, 0, 0};  // same instrument: bit 7 of the note byte
  grid.at(2, 0) = {0, 5, 3, 7};     // same instrument and no note: not stored at all
  grid.at(2, 8) = {0x0F, 9, 0, 0};
  EXPECT_EQ(pack(grid), bytes({0x00, 0xE0, 0x31, 0x05,  //
                               0x01, 0xC0, 0xB2,        //
                               0x82, 0x10, 0x03, 0x07, 0xE8, 0x0F, 0x09}));
  Grid back;
  const auto packed = pack(grid);
  ByteReader in = makeByteReader(packed.data(), packed.size());
  ASSERT_TRUE(unpackPattern(in, back));
  EXPECT_EQ(back.at(1, 0).instrument, 5);
  EXPECT_EQ(back.at(2, 0).instrument, 0);
  EXPECT_EQ(back.at(0, 3).param, 0);

  Grid paramsOnly;
  for (auto& item : paramsOnly.items) item.param = 12;
  EXPECT_TRUE(pack(paramsOnly).empty());

  // The last-instrument table starts afresh with every grid.
  Grid single;
  single.at(0, 0) = {0x31, 5, 0, 0};
  EXPECT_EQ(pack(single), bytes({0x80, 0xE0, 0x31, 0x05}));
  EXPECT_EQ(pack(single), bytes({0x80, 0xE0, 0x31, 0x05}));
}

TEST(UnpackPattern, LaterDataOverwriteAndLinesNeedNotAscend) {
  const auto data = bytes({0x05, 0xF2, 0x41, 0x07, 0x01, 0x02,  // line 5, channel 2: all fields
                           0x03, 0x00, 0xD2, 0xB2, 0x04, 0x09,  // line 3: an empty item, then ch 2
                           0x85, 0xD2, 0x33, 0x05, 0x06});      // line 5 again, the last line
  Grid grid;
  ByteReader in = makeByteReader(data.data(), data.size());
  ASSERT_TRUE(unpackPattern(in, grid));
  EXPECT_TRUE(atEnd(in));
  const PatternItem& first = grid.at(5, 2);
  EXPECT_EQ(first.noteOctave, 0x33);
  EXPECT_EQ(first.instrument, 7);  // not named again, so kept
  EXPECT_EQ(first.effect, 5);
  EXPECT_EQ(first.param, 6);
  EXPECT_TRUE(grid.at(3, 0).empty());
  EXPECT_EQ(grid.at(3, 2).noteOctave, 0x32);
  EXPECT_EQ(grid.at(3, 2).instrument, 7);  // from the channel's last instrument
  EXPECT_EQ(grid.at(3, 2).param, 9);
}

TEST(UnpackPattern, FailsOnDamage) {
  const std::vector<uint8_t> cases[] = {
      {},                  // nothing at all
      {0x40, 0x80},        // line byte with bit 6
      {0x80, 0x89},        // channel 9
      {0x80, 0x8F},        // channel 15
      {0x00, 0x80},        // no last line
      {0x80, 0x00},        // no last channel
      {0x80, 0xC0},        // note byte missing
      {0x80, 0xB0, 0x01},  // param missing
  };
  for (const auto& data : cases) {
    Grid grid;
    ByteReader in = makeByteReader(data.data(), data.size());
    EXPECT_FALSE(unpackPattern(in, grid)) << testing::PrintToString(data);
  }
  // Every cut of a valid packed grid fails without reading past the cut.
  std::mt19937 random(2);
  Grid grid;
  tunetest::fillGrid(grid, random, 50);
  const auto packed = pack(grid);
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    std::vector<uint8_t> prefix(packed.begin(), packed.begin() + static_cast<long>(cut));
    Grid back;
    ByteReader in = makeByteReader(prefix.data(), prefix.size());
    EXPECT_FALSE(unpackPattern(in, back)) << cut;
  }
}

TEST(PackTrack, RoundTripsOneChannelIntoAnother) {
  std::mt19937 random(3);
  for (int channel = 0; channel < gridChannels; ++channel) {
    Grid grid, back, expected;
    tunetest::fillGrid(grid, random, 40);
    std::vector<uint8_t> packed;
    packTrack(grid, channel, packed);
    const int target = (channel + 4) % gridChannels;
    ByteReader in = makeByteReader(packed.data(), packed.size());
    if (packed.empty()) continue;
    ASSERT_TRUE(unpackTrack(in, back, target));
    EXPECT_TRUE(atEnd(in));
    for (int line = 0; line < gridLines; ++line) expected.at(line, target) = grid.at(line, channel);
    tunetest::expectGridsEqual(expected, back, "channel " + std::to_string(channel));
  }
}

TEST(PackTrack, ByteLevelCases) {
  Grid grid;
  grid.at(0, 4) = {0x31, 5, 0, 0};
  grid.at(7, 4) = {0x33, 5, 2, 3};
  std::vector<uint8_t> packed;
  packTrack(grid, 4, packed);
  EXPECT_EQ(packed, bytes({0x00, 0xE4, 0x31, 0x05, 0x87, 0xD4, 0xB3, 0x02, 0x03}));
  // The channel bits are ignored and a channel byte without bit 7 still ends the line.
  const auto odd = bytes({0x81, 0x4F, 0x22});
  Grid back;
  ByteReader in = makeByteReader(odd.data(), odd.size());
  ASSERT_TRUE(unpackTrack(in, back, 2));
  EXPECT_EQ(back.at(1, 2).noteOctave, 0x22);
  const auto badLine = bytes({0xC1, 0x80});
  in = makeByteReader(badLine.data(), badLine.size());
  EXPECT_FALSE(unpackTrack(in, back, 2));
  const auto cut = bytes({0x01, 0x80});
  in = makeByteReader(cut.data(), cut.size());
  EXPECT_FALSE(unpackTrack(in, back, 2));
}

TEST(PackOperator, BitsAndComplements) {
  uint8_t out[5];
  packOperator(OperatorSettings{}, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), bytes({0x00, 0x3F, 0x00, 0xF0, 0x00}));
  const OperatorSettings op{1, 0, 1, 1, 9, 2, 60, 12, 3, 14, 5, 6};
  packOperator(op, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), bytes({0xB9, 0x83, 0xC3, 0x15, 0x06}));
  EXPECT_TRUE(unpackOperator(out) == op);
}

std::vector<uint8_t> packed(const Instrument& instrument) {
  std::vector<uint8_t> out;
  packInstrument(instrument, out);
  return out;
}

TEST(PackInstrument, RoundTripsGeneratedInstruments) {
  std::mt19937 random(4);
  for (int round = 0; round < 200; ++round) {
    Instrument instrument, back;
    tunetest::randomInstrument(instrument, random, round % 5 == 0, round % 3 == 0);
    const auto data = packed(instrument);
    EXPECT_LE(data.size(), maxPackedInstrumentBytes);
    ByteReader in = makeByteReader(data.data(), data.size());
    ASSERT_TRUE(unpackInstrument(in, back));
    EXPECT_TRUE(atEnd(in));
    tunetest::expectInstrumentsEqual(instrument, back, "round " + std::to_string(round));
  }
}

TEST(PackInstrument, ByteLevelCases) {
  for (int algorithm : {0, 1}) {
    Instrument twoOp;
    twoOp.nameLength = 0;
    twoOp.algorithm = static_cast<uint8_t>(algorithm);
    twoOp.panning[0] = 2;
    twoOp.panning[1] = 1;
    twoOp.feedback[0] = 5;
    twoOp.feedback[1] = 3;
    twoOp.detune = 7;
    twoOp.riffSpeed = 2;
    twoOp.volume = 40;
    twoOp.operators[2].volume = 10;
    twoOp.operators[3].attack = 9;
    const auto data = packed(twoOp);
    const auto cleared = bytes({0x00, 0x3F, 0x00, 0xF0, 0x00});
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 5),
              bytes({0x00, 0x30 | algorithm, 0x35, 0x72, 40}));
    ASSERT_EQ(data.size(), 25u);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 15, data.begin() + 20), cleared) << algorithm;
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 20, data.end()), cleared) << algorithm;
  }
  // From algorithm 2 on, operators 2 and 3 are stored as they are.
  Instrument fourOp;
  fourOp.algorithm = 2;
  fourOp.operators[3].attack = 9;
  EXPECT_EQ(packed(fourOp)[5 + 4 + 15 + 2], 0x90);

  Instrument midi;
  midi.algorithm = midiAlgorithm;
  midi.midiPort = 3;
  midi.midiChannel = 9;
  midi.midiOctave = 5;
  midi.midiProgram = 11;
  midi.midiBankLow = 1;
  midi.midiBankHigh = 128;
  midi.operators[0].volume = 33;
  EXPECT_EQ(packed(midi), bytes({4, '.', 'I', 'N', 'S', 0x07, 0x39, 5, 11, 1, 128, 64}));

  // A riff that holds nothing is not stored.
  Instrument emptyRiff;
  ensureInstrumentRiff(emptyRiff);
  emptyRiff.riff->at(3, 0).param = 5;
  EXPECT_EQ(packed(emptyRiff).size(), 5u + 1 + 2 + 1 + 20);
  EXPECT_EQ(packed(emptyRiff)[5] & packedRiffBit, 0);

  Instrument withRiff;
  ensureInstrumentRiff(withRiff);
  withRiff.riff->at(0, 0).noteOctave = 0x31;
  const auto riffData = packed(withRiff);
  EXPECT_NE(riffData[5] & packedRiffBit, 0);
  EXPECT_EQ(std::vector<uint8_t>(riffData.end() - 5, riffData.end()),
            bytes({0x03, 0x00, 0x80, 0xC0, 0x31}));
}

TEST(UnpackInstrument, MidiTakesDefaultsAndKeepsItsRiff) {
  const auto data = bytes({0, 0x87, 0x21, 0x13, 4, 5, 6, 50, 0x00, 0x00, 0x80, 0xC0, 0x31});
  Instrument instrument;
  instrument.operators[1].volume = 20;
  instrument.feedback[1] = 3;
  instrument.detune = 4;
  instrument.riffSpeed = 2;
  ByteReader in = makeByteReader(data.data(), data.size());
  ASSERT_TRUE(unpackInstrument(in, instrument));
  EXPECT_TRUE(atEnd(in));
  EXPECT_EQ(instrument.algorithm, midiAlgorithm);
  EXPECT_EQ(instrument.midiPort, 2);
  EXPECT_EQ(instrument.midiChannel, 1);
  EXPECT_EQ(instrument.midiOctave, 3);  // low nibble only
  EXPECT_EQ(instrument.midiProgram, 4);
  EXPECT_EQ(instrument.midiBankLow, 5);
  EXPECT_EQ(instrument.midiBankHigh, 6);
  EXPECT_EQ(instrument.volume, 50);
  EXPECT_EQ(instrument.riffSpeed, 6);
  EXPECT_EQ(instrument.feedback[1], 0);
  EXPECT_EQ(instrument.detune, 0);
  EXPECT_TRUE(instrument.operators[1] == OperatorSettings{});
  ASSERT_TRUE(instrument.riff);
  EXPECT_EQ(instrument.riff->at(0, 0).noteOctave, 0x31);
}

TEST(UnpackInstrument, LongNamesAreCutAndFmResetsMidiFields) {
  std::vector<uint8_t> data = {30};
  for (int i = 0; i < 30; ++i) data.push_back(static_cast<uint8_t>('a' + i % 26));
  const auto rest = bytes({0x02, 0x00, 0x00, 64});
  data.insert(data.end(), rest.begin(), rest.end());
  for (int i = 0; i < 4; ++i) {
    const auto op = bytes({0x00, 0x3F, 0x00, 0xF0, 0x00});
    data.insert(data.end(), op.begin(), op.end());
  }
  Instrument instrument;
  instrument.midiOctave = 1;
  instrument.midiProgram = 9;
  ensureInstrumentRiff(instrument);
  ByteReader in = makeByteReader(data.data(), data.size());
  ASSERT_TRUE(unpackInstrument(in, instrument));
  EXPECT_TRUE(atEnd(in));
  EXPECT_EQ(instrument.nameText(), "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(instrument.midiOctave, 4);
  EXPECT_EQ(instrument.midiProgram, 0);
  EXPECT_FALSE(instrument.riff);  // bit 7 clear drops the riff
}

TEST(UnpackInstrument, EveryCutFailsAndTheSafeFormKeepsTheTarget) {
  std::mt19937 random(5);
  Instrument source;
  tunetest::randomInstrument(source, random, false, true);
  const auto data = packed(source);
  for (size_t cut = 0; cut < data.size(); ++cut) {
    std::vector<uint8_t> prefix(data.begin(), data.begin() + static_cast<long>(cut));
    Instrument target;
    setStartSound(target);
    ensureInstrumentRiff(target);
    target.riff->at(9, 0).noteOctave = 0x44;
    ByteReader in = makeByteReader(prefix.data(), prefix.size());
    ASSERT_FALSE(unpackInstrumentInto(in, target, false)) << cut;
    Instrument expected;
    setStartSound(expected);
    ensureInstrumentRiff(expected);
    expected.riff->at(9, 0).noteOctave = 0x44;
    tunetest::expectInstrumentsEqual(target, expected, "cut " + std::to_string(cut));
  }
  Instrument target;
  ByteReader in = makeByteReader(data.data(), data.size());
  ASSERT_TRUE(unpackInstrumentInto(in, target, true));
  tunetest::expectInstrumentsEqual(target, source, "whole");
}
}  // namespace
