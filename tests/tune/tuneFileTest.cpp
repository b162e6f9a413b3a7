// Current tune files: the description encoding, exact bytes of the writer, the reader's checks,
// round trips and the kind check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/tune/tuneTestUtil.h"
#include "tune/packing.h"
#include "tune/tuneFile.h"

namespace {
using tunetest::bytes;

std::vector<uint8_t> header(uint8_t version, uint8_t flags) {
  auto out = tunetest::bytesOf(tuneMagic);
  out.push_back(version);
  out.push_back(flags);
  return out;
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

Description blankDescription() {
  Description description;
  for (auto& line : description) line.fill(' ');
  return description;
}

std::vector<uint8_t> encoded(const Description& description) {
  std::vector<uint8_t> out;
  encodeDescription(description, out);
  return out;
}

TEST(DescriptionEncoding, ByteLevelCases) {
  Description description = blankDescription();
  EXPECT_EQ(encoded(description), bytes({0x00}));

  description[0][40] = 'X';  // 40 blanks: a run of 31 and one of 9
  EXPECT_EQ(encoded(description), bytes({0x1F, 0x09, 0x58, 0x00}));

  description = blankDescription();
  description[2][0] = 'H';
  description[2][1] = 'i';
  EXPECT_EQ(encoded(description), bytes({0x01, 0x01, 'H', 'i', 0x00}));

  description = blankDescription();
  description[0][0] = 'a';
  description[0][2] = 'b';   // a single blank is 0x20
  description[0][5] = 0x05;  // a control byte in the text counts as a blank
  description[0][6] = 0xE9;
  description[1][79] = 'z';
  EXPECT_EQ(encoded(description),
            bytes({'a', 0x20, 'b', 0x03, 0xE9, 0x01, 0x1F, 0x1F, 0x11, 'z', 0x00}));
}

TEST(DescriptionEncoding, RoundTripsAndDecodesOddData) {
  std::mt19937 random(6);
  for (int round = 0; round < 50; ++round) {
    Description description = blankDescription();
    for (auto& line : description) {
      for (auto& c : line) {
        if (random() % 3 == 0) c = static_cast<uint8_t>(0x21 + random() % 0xDF);
      }
    }
    const auto data = encoded(description);
    Description back;
    ByteReader in = makeByteReader(data.data(), data.size());
    ASSERT_TRUE(decodeDescription(in, back));
    EXPECT_TRUE(atEnd(in));
    EXPECT_EQ(back, description);
  }
  // 22 line breaks come back to line 0; characters past column 80 are dropped.
  std::vector<uint8_t> data(22, 0x01);
  data.push_back('Q');
  data.push_back(0x01);
  for (int i = 0; i < 85; ++i) data.push_back('w');
  data.push_back('!');
  data.push_back(0x00);
  Description back;
  ByteReader in = makeByteReader(data.data(), data.size());
  ASSERT_TRUE(decodeDescription(in, back));
  EXPECT_EQ(back[0][0], 'Q');
  EXPECT_EQ(back[1][79], 'w');
  EXPECT_EQ(std::count(back[1].begin(), back[1].end(), '!'), 0);

  const auto unterminated = bytes({'a', 0x01, 'b'});
  in = makeByteReader(unterminated.data(), unterminated.size());
  EXPECT_FALSE(decodeDescription(in, back));
}

class TuneFileTest : public ::testing::Test {
 protected:
  void SetUp() override { loaded = std::make_unique<Tune>(); }
  FileResult read(const std::vector<uint8_t>& data, std::string_view path = "x.zav") {
    return readTuneImage(data.data(), data.size(), path, *loaded);
  }
  std::unique_ptr<Tune> loaded;
};

TEST_F(TuneFileTest, NewTuneWritesTheDefaultBytes) {
  Tune fresh;
  auto expected = header(0x21, 0x06);
  expected.push_back(0x00);  // description
  expected.push_back(0x01);  // instrument 1, the start sound
  std::vector<uint8_t> instrument;
  packInstrument(fresh.instrument(1), instrument);
  append(expected, instrument);
  append(expected, bytes({0x00, 0x01, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(writeCurrentTune(fresh), expected);
  EXPECT_EQ(instrument, bytes({4,    '.',  'I',  'N',  'S',  0x00, 0x04, 0x06, 64,  //
                               0xE2, 0x00, 0xF0, 0xF6, 0x00,                        //
                               0xC2, 0x0D, 0x50, 0xF6, 0x01,                        //
                               0x00, 0x3F, 0x00, 0xF0, 0x00, 0x00, 0x3F, 0x00, 0xF0, 0x00}));
}

TEST_F(TuneFileTest, HeaderFlagsAndBpmField) {
  Tune source;
  source.bpm = 300;
  source.speed = 31;
  source.slowTimer = true;
  auto data = writeCurrentTune(source);
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 16, data.begin() + 20),
            bytes({0x21, 0x7F, 0x2C, 0x01}));
  ASSERT_TRUE(read(data).ok);
  EXPECT_EQ(loaded->bpm, 300);
  EXPECT_EQ(loaded->speed, 31);
  EXPECT_TRUE(loaded->slowTimer);

  // Only bits 0-8 count, and the value is clamped.
  struct Case {
    uint8_t low, high;
    int bpm;
  };
  for (const Case& c : {Case{0x2C, 0x01, 300}, Case{0x2C, 0xFF, 300}, Case{0x2C, 0xFE, 46},
                        Case{0xFF, 0x01, 300}, Case{0x10, 0x00, 46}, Case{0x64, 0x00, 100}}) {
    auto file = header(0x21, 0x26);
    append(file, bytes({c.low, c.high, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF}));
    ASSERT_TRUE(read(file).ok);
    EXPECT_EQ(loaded->bpm, c.bpm);
  }
}

TEST_F(TuneFileTest, RoundTripsAFullTune) {
  std::mt19937 random(7);
  Tune source;
  for (auto& pattern : source.patterns) tunetest::fillGrid(pattern, random, 30);
  for (auto& riff : source.trackRiffs) tunetest::fillGrid(riff, random, 10);
  for (int number = 1; number <= instrumentCount; ++number) {
    tunetest::randomInstrument(source.instrument(number), random, number % 9 == 0, number % 2 == 0);
    if (number % 9 != 0) source.instrument(number).operators[0].volume = 1;  // audible, so stored
  }
  source.orderList.length = 100;
  for (int i = 0; i < 100; ++i)
    source.orderList.entries[i] = static_cast<uint8_t>(i % 3 ? i : 0x80 | (i / 2));
  source.description[5].fill('#');
  source.description[21][79] = 0xFE;
  source.speed = 9;
  source.bpm = 200;

  const auto data = writeCurrentTune(source);
  EXPECT_GT(data.size(), tuneProbeBytes);  // read whole, not just the probed part
  const FileResult result = read(data);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.message, "Tune loaded");
  for (int i = 0; i < patternCount; ++i) {
    tunetest::expectGridsEqual(source.patterns[i], loaded->patterns[i],
                               "pattern " + std::to_string(i));
  }
  for (int i = 0; i < trackRiffCount; ++i) {
    tunetest::expectGridsEqual(source.trackRiffs[i], loaded->trackRiffs[i],
                               "riff " + std::to_string(i));
  }
  for (int number = 1; number <= instrumentCount; ++number) {
    tunetest::expectInstrumentsEqual(source.instrument(number), loaded->instrument(number),
                                     "instrument " + std::to_string(number));
  }
  EXPECT_EQ(loaded->orderList.length, 100);
  EXPECT_EQ(loaded->orderList.entries, source.orderList.entries);
  EXPECT_EQ(loaded->description, source.description);
  EXPECT_EQ(loaded->speed, 9);
  EXPECT_EQ(loaded->bpm, 200);
  EXPECT_EQ(writeCurrentTune(*loaded), data);
}

TEST_F(TuneFileTest, SkipsSilentInstrumentsAndEmptyGrids) {
  Tune source;
  source.instrument(1).operators[0].volume = 0;  // algorithm 0: operator 0 is the only carrier
  source.instrument(1).operators[1].volume = 50;
  source.instrument(2).algorithm = midiAlgorithm;  // MIDI is always stored
  source.patterns[3].at(0, 0).param = 9;           // a lone param is nothing
  source.trackRiffs[2].at(4, 6) = {0x31, 1, 0, 0};
  auto expected = header(0x21, 0x06);
  append(expected,
         bytes({0x00, 0x02, 4,    '.',  'I',  'N',  'S',  0x07, 0x00, 4, 0, 0, 0, 64, 0x00,  //
                0x01, 0x00, 0xFF,                                                            //
                0x27, 0x04, 0x00, 0x84, 0xE6, 0x31, 0x01, 0xFF}));
  EXPECT_EQ(writeCurrentTune(source), expected);
  ASSERT_TRUE(read(expected).ok);
  EXPECT_EQ(loaded->trackRiffs[2].at(4, 6).noteOctave, 0x31);
}

TEST_F(TuneFileTest, SectionEndsAndVersions) {
  // Everything after the header: an empty description, no instruments, an order list of one.
  const auto front = bytes({0x00, 0x00, 0x01, 0x00});
  const auto pattern5 = bytes({0x05, 0x04, 0x00, 0x80, 0xC0, 0x31});  // C-3 on line 0, channel 0
  const auto riff9 = bytes({0x92, 0x03, 0x00, 0x81, 0xC0, 0x45});     // riff 9, channel 1, line 1
  struct Case {
    const char* what;
    uint8_t version;
    std::vector<std::vector<uint8_t>> pieces;
    bool ok;
    bool hasPattern5 = false, hasRiff9 = false;
  };
  const std::vector<Case> cases = {
      {"ends after the order list", 0x21, {front}, true, false, false},
      {"ends after a pattern record", 0x21, {front, pattern5}, true, true, false},
      {"ends after the pattern marker", 0x21, {front, pattern5, {0xFF}}, true, true, false},
      {"ends after a riff record", 0x21, {front, pattern5, {0xFF}, riff9}, true, true, true},
      {"both markers", 0x21, {front, pattern5, {0xFF}, riff9, {0xFF}}, true, true, true},
      {"bytes after the riff marker", 0x21, {front, {0xFF}, riff9, {0xFF, 0x13}}, true, false, true},
      {"0x20 after a pattern record", 0x20, {front, pattern5}, true, true, false},
      {"0x15 after a pattern record", 0x15, {front, pattern5}, true, true, false},
      {"0x20 ends after the order list", 0x20, {front}, true, false, false},
      // Versions before 0x21 have no riff section: what follows the patterns is never read.
      {"0x20 ignores a riff section", 0x20, {front, {0xFF}, riff9, {0xFF}}, true, false, false},
      {"0x15 ignores damage after the patterns", 0x15, {front, {0xFF, 0x13, 0x00, 0x00, 0xC0}},
       true, false, false},
      // The same bytes in 0x21 are a damaged riff record.
      {"0x21 damaged riff record", 0x21, {front, {0xFF, 0x13, 0x00, 0x00, 0xC0}}, false},
      // Cut inside a record: a number without its length, a length without its data, packed data
      // that runs out.
      {"pattern number alone", 0x21, {front, {0x05}}, false},
      {"half a length", 0x21, {front, {0x05, 0x04}}, false},
      {"length without data", 0x21, {front, {0x05, 0x04, 0x00}}, false},
      {"packed data runs out", 0x21, {front, {0x05, 0x04, 0x00, 0x80, 0xC0}}, false},
      {"riff id alone", 0x21, {front, {0xFF, 0x92}}, false},
      {"riff data runs out", 0x21, {front, {0xFF, 0x92, 0x03, 0x00, 0x81}}, false},
      {"0x20 pattern cut", 0x20, {front, {0x05, 0x04, 0x00, 0x80}}, false},
  };
  for (const Case& c : cases) {
    auto file = header(c.version, 0x06);
    for (const auto& piece : c.pieces) append(file, piece);
    const FileResult result = read(file);
    ASSERT_EQ(result.ok, c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(result.message, "** ERROR: Could not read file! **") << c.what;
      continue;
    }
    EXPECT_EQ(loaded->patterns[5].at(0, 0).noteOctave, c.hasPattern5 ? 0x31 : 0) << c.what;
    EXPECT_EQ(loaded->trackRiffs[9].at(1, 1).noteOctave, c.hasRiff9 ? 0x45 : 0) << c.what;
  }

  // Pattern numbers 200-209 fill a whole track riff grid; stored lengths are not checked.
  auto riffAsPattern = header(0x20, 0x06);
  append(riffAsPattern, bytes({0x00, 0x00, 0x01, 0x00, 203, 0x99, 0x99, 0x85, 0xC7, 0x22, 0xFF}));
  ASSERT_TRUE(read(riffAsPattern).ok);
  EXPECT_EQ(loaded->trackRiffs[3].at(5, 7).noteOctave, 0x22);

  // An order list of length 0 is taken as it stands.
  auto emptyOrder = header(0x21, 0x06);
  append(emptyOrder, bytes({0x00, 0x00, 0x00, 0xFF, 0xFF}));
  ASSERT_TRUE(read(emptyOrder).ok);
  EXPECT_EQ(loaded->orderList.length, 0);
}

TEST_F(TuneFileTest, DamagedFilesFailWithTheReadError) {
  const std::vector<std::vector<uint8_t>> tails = {
      {},                                                            // nothing after the header
      {0x00, 0x80},                                                  // instrument number 0x80
      {0x00, 0x00, 0x65},                                            // order length 101
      {0x00, 0x00, 0x01, 0x00, 150, 0x00, 0x00, 0x80, 0x80},         // pattern number 150
      {0x00, 0x00, 0x01, 0x00, 100, 0x00, 0x00, 0x80, 0x80},         // pattern number 100
      {0x00, 0x00, 0x01, 0x00, 210, 0x00, 0x00, 0x80, 0x80},         // block 210
      {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x80},        // line byte with bit 6
      {0x00, 0x00, 0x01, 0x00, 0xFF, 0xA1, 0x00, 0x00, 0x80, 0x80},  // riff 10
      {0x00, 0x00, 0x01, 0x00, 0xFF, 0x10, 0x00, 0x00, 0x80, 0x80},  // channel 0
      {0x00, 0x00, 0x01, 0x00, 0xFF, 0x1A, 0x00, 0x00, 0x80, 0x80},  // channel 10
      {0x00, 0x00, 0x01},                                            // order entry missing
      {0x00, 0x00},                                                  // order length missing
      {0x00, 0x05, 0x00},                                            // instrument cut off
      {0x00},                                                        // no instrument list end
      {'a', 'b'},                                                    // description without its end
  };
  for (const auto& tail : tails) {
    auto file = header(0x21, 0x06);
    append(file, tail);
    const FileResult result = read(file);
    EXPECT_FALSE(result.ok) << testing::PrintToString(tail);
    EXPECT_EQ(result.message, "** ERROR: Could not read file! **");
  }
  // A real file cut anywhere: accepted exactly where the cut falls after the order list or a
  // complete grid record (what came before it loaded), refused everywhere else.
  std::mt19937 random(3);
  Tune source;
  source.description[0][0] = 'd';
  for (int p : {0, 7, 40}) tunetest::fillGrid(source.patterns[p], random, 12);
  for (int r : {0, 9}) tunetest::fillGrid(source.trackRiffs[r], random, 6);
  tunetest::randomInstrument(source.instrument(3), random, false, true);
  source.instrument(3).operators[0].volume = 1;
  const auto data = writeCurrentTune(source);
  ASSERT_TRUE(read(data).ok);
  // The clean ends: after the order list, after each record (id, 16-bit length, packed data) and
  // after the pattern section's marker.
  std::vector<size_t> cleanEnds;
  // The file without its grids ends with the two section markers.
  Tune head;
  head.description = source.description;
  ASSERT_TRUE(copyInstrument(source.instrument(3), head.instrument(3)));
  const std::vector<uint8_t> front = writeCurrentTune(head);
  ASSERT_TRUE(std::equal(front.begin(), front.end() - 2, data.begin()));
  size_t at = front.size() - 2;
  cleanEnds.push_back(at);
  for (int section = 0; section < 2; ++section) {
    while (data[at] != 0xFF) {
      at += 3 + size_t(data[at + 1] | data[at + 2] << 8);
      cleanEnds.push_back(at);
    }
    cleanEnds.push_back(++at);
  }
  ASSERT_EQ(at, data.size());
  for (size_t cut = 0; cut < data.size(); ++cut) {
    const bool clean = std::find(cleanEnds.begin(), cleanEnds.end(), cut) != cleanEnds.end();
    const std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<long>(cut));
    EXPECT_EQ(read(part).ok, clean) << cut;
  }
}

TEST(TuneKind, TellsTheKindsApart) {
  auto magic = [](int version) {
    auto out = tunetest::bytesOf(tuneMagic);
    if (version >= 0) out.push_back(static_cast<uint8_t>(version));
    return out;
  };
  std::vector<uint8_t> scrm(48, 0);
  scrm[28] = 0x1A;
  scrm[29] = 16;
  std::copy_n("SCRM", 4, scrm.begin() + 44);
  auto scrmWrongType = scrm;
  scrmWrongType[29] = 17;
  struct Case {
    std::vector<uint8_t> data;
    std::string path;
    TuneFileKind kind;
  };
  const Case cases[] = {
      {magic(0x21), "a.zav", TuneFileKind::current},
      {magic(0x20), "a.zav", TuneFileKind::current},
      {magic(0x15), "a.zav", TuneFileKind::current},
      {magic(0x10), "a.zav", TuneFileKind::legacy},
      {magic(0x22), "a.zav", TuneFileKind::current},
      {magic(0x23), "a.zav", TuneFileKind::legacy},
      {magic(-1), "a.zav", TuneFileKind::legacy},
      {magic(0x21), "tune.HSC", TuneFileKind::current},  // the magic wins over the name
      {tunetest::bytesOf("ZAV by VOLKARA!"), "a.zav", TuneFileKind::unknown},
      {scrm, "a.s3m", TuneFileKind::screamTracker},
      {scrm, "a.hsc", TuneFileKind::screamTracker},
      {scrmWrongType, "a.zav", TuneFileKind::unknown},
      {{1, 2, 3}, "song.hsc", TuneFileKind::hscTracker},
      {{1, 2, 3}, "song.HsC", TuneFileKind::hscTracker},
      {{1, 2, 3}, ".hsc", TuneFileKind::unknown},  // the name must be longer than the extension
      {{}, "x.zav", TuneFileKind::unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkTuneKind(c.data.data(), c.data.size(), c.path), c.kind) << c.path;
  }
  EXPECT_EQ(tuneKindMessage(TuneFileKind::screamTracker),
            "** ERROR: ScreamTracker files no longer supported. Convert them using ZAV 1.1 **");
  EXPECT_EQ(tuneKindMessage(TuneFileKind::hscTracker),
            "** ERROR: HSC-Tracker files no longer supported. Convert them uisng ZAV 1.1 **");
  EXPECT_EQ(tuneKindMessage(TuneFileKind::unknown), "** ERROR: File format not recognised **");
}

TEST(TuneFileIo, SaveReplacesOnlyWhenCompleteAndLoadReportsMissingFiles) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zavTuneFileIo" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "song.zav").string();
  Tune source;
  source.speed = 3;
  EXPECT_EQ(saveTuneFile(path, source, false).message, "Tune file saved");
  auto target = std::make_unique<Tune>();
  const FileResult loaded = loadTuneFile(path, *target);
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(target->speed, 3);
  EXPECT_EQ(loadTuneFile((dir / "missing.zav").string(), *target).message,
            "** ERROR: File not found or file error! **");
  // A target that cannot be written keeps what was there and leaves no temporary file.
  const FileResult failed = saveTuneFile((dir / "no" / "such.zav").string(), source, false);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.message, "** ERROR: Could not write file! **");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}

TEST(TuneReplace, LoadedTuneBecomesTheLiveOne) {
  auto loaded = std::make_unique<Tune>();
  loaded->patterns[4].at(1, 1).noteOctave = 0x21;
  loaded->bpm = 180;
  ensureInstrumentRiff(loaded->instrument(3));
  loaded->instrument(3).riff->at(0, 0).effect = 1;
  selection.currentPattern = 44;
  replaceTune(*loaded);
  EXPECT_EQ(tune.patterns[4].at(1, 1).noteOctave, 0x21);
  EXPECT_EQ(tune.bpm, 180);
  ASSERT_TRUE(tune.instrument(3).riff);
  EXPECT_EQ(tune.instrument(3).riff->at(0, 0).effect, 1);
  EXPECT_EQ(selection.currentPattern, 0);
  newTune(false);
}

// The effects H, J, K, Q and S, and the form that says they act -------------------------------

// The same tune as the writer made it, with the version byte and a features byte put in where
// version 0x22 has it: after the flags and the BPM field.
std::vector<uint8_t> withFeatures(std::vector<uint8_t> image, uint8_t features) {
  image[16] = 0x22;
  const size_t at = (image[17] & tuneFlagBpm) ? 20 : 18;
  image.insert(image.begin() + static_cast<std::ptrdiff_t>(at), features);
  return image;
}

TEST_F(TuneFileTest, TunesUsingTheNewEffectsAreWrittenAs0x22AndOthersAsBefore) {
  struct Case {
    const char* name;
    int bpm;
    int effect;     // put in pattern 4, a track riff and an instrument riff
    bool flag;      // the tune's extendedEffects
    bool features;  // written as 0x22 with the features byte
  };
  const Case cases[] = {
      {"H in a new tune", 125, 17, true, true},
      {"S with a BPM field", 140, 28, true, true},
      {"J, flag off (an old tune)", 125, 19, false, false},
      {"only old effects", 125, 27, true, false},
      {"no effects at all", 90, 0, true, false},
  };
  for (const Case& c : cases) {
    for (int where = 0; where < 3; ++where) {
      SCOPED_TRACE(std::string(c.name) + " in grid kind " + std::to_string(where));
      Tune source;
      source.bpm = static_cast<uint16_t>(c.bpm);
      source.extendedEffects = c.flag;
      source.patterns[4].at(3, 2) = {0x45, 1, 1, 12};
      PatternItem cell{0, 0, static_cast<uint8_t>(c.effect), 47};
      if (where == 0) source.patterns[4].at(9, 1) = cell;
      if (where == 1) source.trackRiffs[7].at(2, 8) = cell;
      if (where == 2) {
        ASSERT_TRUE(ensureInstrumentRiff(source.instrument(1)));
        source.instrument(1).riff->at(5, 3) = cell;
      }
      const auto data = writeCurrentTune(source);
      // The 0x21 image the writer made before these effects existed.
      source.extendedEffects = false;
      const auto plain = writeCurrentTune(source);
      EXPECT_EQ(plain[16], 0x21);
      EXPECT_EQ(data, c.features ? withFeatures(plain, 0x01) : plain);
      // Read back: the same flag, the same bytes written again.
      ASSERT_TRUE(read(data).ok);
      EXPECT_EQ(loaded->extendedEffects, c.flag || c.effect == 0 || !isExtendedEffect(c.effect));
      EXPECT_EQ(writeCurrentTune(*loaded), data);
    }
  }
  // The riff of an instrument that is not stored does not count.
  Tune silent;
  silent.instrument(5).operators[0].volume = 0;
  ASSERT_TRUE(ensureInstrumentRiff(silent.instrument(5)));
  silent.instrument(5).riff->at(0, 0) = {0x45, 0, 17, 11};
  EXPECT_EQ(writeCurrentTune(silent)[16], 0x21);
}

// A pattern record: number 0, length, the packed grid.
std::vector<uint8_t> patternRecord(const Grid& grid) {
  std::vector<uint8_t> out{0x00, 0x00, 0x00};
  const size_t length = packPattern(grid, out);
  out[1] = static_cast<uint8_t>(length & 0xFF);
  out[2] = static_cast<uint8_t>(length >> 8);
  return out;
}

TEST_F(TuneFileTest, OldFormsHoldingTheNewNumbersKeepThemInert) {
  // A pattern with one cell of each of H, J, K, Q, S, as a tracker before them could write it.
  Grid grid;
  const uint8_t effects[] = {17, 19, 20, 26, 28};
  for (int k = 0; k < 5; ++k) grid.at(k, k) = {0x45, 1, effects[k], static_cast<uint8_t>(k)};
  const auto pattern = patternRecord(grid);
  for (int version : {0x15, 0x20, 0x21}) {
    SCOPED_TRACE("version " + std::to_string(version));
    auto file = header(static_cast<uint8_t>(version), 0x06);
    // The description, instrument 1 as a new tune has it, the order list.
    append(file, bytes({0x00, 0x01}));
    packInstrument(Tune().instrument(1), file);
    append(file, bytes({0x00, 0x01, 0x00}));
    append(file, pattern);
    append(file, bytes({0xFF}));
    if (version == 0x21) append(file, bytes({0xFF}));
    ASSERT_TRUE(read(file).ok);
    EXPECT_FALSE(loaded->extendedEffects);
    EXPECT_EQ(countExtendedEffectCells(*loaded), 5);
    // Saved again it stays a 0x21 file that older trackers read as they always did.
    const auto saved = writeCurrentTune(*loaded);
    EXPECT_EQ(saved[16], 0x21);
    if (version == 0x21) {
      EXPECT_EQ(saved, file);
    }
    ASSERT_TRUE(read(saved).ok);
    EXPECT_FALSE(loaded->extendedEffects);
  }
  // Without such cells the difference cannot be heard: the effects act.
  auto file = header(0x21, 0x06);
  append(file, bytes({0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF}));
  ASSERT_TRUE(read(file).ok);
  EXPECT_TRUE(loaded->extendedEffects);
}

TEST_F(TuneFileTest, TheFeaturesByteIsReadAndUnknownFeaturesRefused) {
  struct Case {
    const char* name;
    int flags;
    std::vector<uint8_t> rest;  // after the flags
    bool ok;
    bool extendedEffects;
  };
  // Description, no instruments, order list, pattern 0 with an H cell, both end marks.
  Grid grid;
  grid.at(0, 0) = {0x45, 0, 17, 12};
  auto after = [&](std::initializer_list<int> front) {
    auto out = bytes(front);
    append(out, bytes({0x00, 0x00, 0x01, 0x00}));
    append(out, patternRecord(grid));
    append(out, bytes({0xFF, 0xFF}));
    return out;
  };
  const Case cases[] = {
      {"features 1", 0x06, after({0x01}), true, true},
      {"features 1 after the BPM", 0x26, after({0x8C, 0x00, 0x01}), true, true},
      {"features 0 with an H cell", 0x06, after({0x00}), true, false},
      {"an unknown feature", 0x06, after({0x05}), false, false},
      {"only an unknown feature", 0x06, after({0x80}), false, false},
      {"no features byte", 0x06, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = header(0x22, static_cast<uint8_t>(c.flags));
    append(file, c.rest);
    const FileResult result = read(file);
    EXPECT_EQ(result.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(result.message, "** ERROR: Could not read file! **");
      continue;
    }
    EXPECT_EQ(loaded->extendedEffects, c.extendedEffects);
    EXPECT_EQ(loaded->patterns[0].at(0, 0).effect, 17);
  }
  auto file = header(0x22, 0x06);
  append(file, after({0x04}));
  EXPECT_EQ(fileResultText(read(file)), "** ERROR: Could not read file! ** (made by a newer ZAV)");
  // The kind check sends 0x22 to this reader, not to the legacy one that refuses it.
  EXPECT_EQ(checkTuneKind(file.data(), file.size(), "x.zav"), TuneFileKind::current);
}
}  // namespace

namespace {
// A tune whose instruments 3 (snare drum) and 9 (bass drum) are drums, 4 a melodic voice.
std::unique_ptr<Tune> drumTune(bool percussion) {
  auto t = std::make_unique<Tune>();
  for (int n : {3, 4, 9}) {
    setStartSound(t->instrument(n));
    t->instrument(n).operators[1].multiplier = static_cast<uint8_t>(n);
  }
  t->instrument(3).drum = drumSnare;
  t->instrument(9).drum = drumBass;
  t->percussion = percussion;
  t->patterns[0].at(0, 0) = {0x3C, 3, 0, 0};
  return t;
}
}  // namespace

TEST_F(TuneFileTest, PercussionIsWrittenAs0x22WithItsSectionAndOthersAsBefore) {
  struct Case {
    const char* name;
    bool percussion;
    bool drums;
    std::vector<uint8_t> section;  // after the riffs' end
  };
  const Case cases[] = {
      {"mode and drums", true, true, bytes({0x01, 3, 2, 9, 1, 0x00})},
      {"drums, mode off", false, true, bytes({0x00, 3, 2, 9, 1, 0x00})},
      {"mode without drums", true, false, bytes({0x01, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = drumTune(c.percussion);
    if (!c.drums) source->instrument(3).drum = source->instrument(9).drum = drumNone;
    const auto data = writeCurrentTune(*source);
    // The 0x21 image of the same tune without the percussion, and the section after it.
    auto plainTune = drumTune(false);
    plainTune->instrument(3).drum = plainTune->instrument(9).drum = drumNone;
    auto expected = withFeatures(writeCurrentTune(*plainTune), tuneFeaturePercussion);
    append(expected, c.section);
    EXPECT_EQ(data, expected);
    ASSERT_TRUE(read(data).ok);
    EXPECT_EQ(loaded->percussion, c.percussion);
    EXPECT_EQ(loaded->instrument(3).drum, c.drums ? drumSnare : drumNone);
    EXPECT_EQ(loaded->instrument(9).drum, c.drums ? drumBass : drumNone);
    EXPECT_EQ(loaded->instrument(4).drum, drumNone);
    EXPECT_EQ(writeCurrentTune(*loaded), data);
  }
  // With the effects feature too, both bits are set and one byte says so.
  auto both = drumTune(true);
  both->patterns[0].at(1, 1) = {0, 0, effectVibrato, 46};
  const auto data = writeCurrentTune(*both);
  EXPECT_EQ(data[16], 0x22);
  EXPECT_EQ(data[18], tuneFeatureExtendedEffects | tuneFeaturePercussion);
  ASSERT_TRUE(read(data).ok);
  EXPECT_TRUE(loaded->percussion && loaded->extendedEffects);
  // A drum that is not stored (it cannot sound) does not count, nor does the copy buffer.
  auto silent = drumTune(false);
  silent->instrument(3).operators[0].volume = 0;
  silent->instrument(9).drum = drumNone;
  silent->instrumentBuffer.drum = drumTom;
  setStartSound(silent->instrumentBuffer);
  EXPECT_EQ(writeCurrentTune(*silent)[16], 0x21);
}

TEST_F(TuneFileTest, DamagedPercussionSectionsFailTheLoad) {
  // The image up to the riffs' end of a tune with drums, the section to follow.
  auto image = writeCurrentTune(*drumTune(true));
  image.resize(image.size() - 6);
  auto midi = drumTune(true);
  midi->instrument(4).algorithm = midiAlgorithm;
  auto midiImage = writeCurrentTune(*midi);
  midiImage.resize(midiImage.size() - 6);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* front;
    std::vector<uint8_t> section;
  };
  const Case cases[] = {
      {"no section", &image, {}},
      {"cut after the flags", &image, bytes({0x01})},
      {"cut inside a record", &image, bytes({0x01, 3})},
      {"no end", &image, bytes({0x01, 3, 2})},
      {"an unknown flag", &image, bytes({0x03, 0x00})},
      {"drum kind 0", &image, bytes({0x01, 3, 0, 0x00})},
      {"drum kind 6", &image, bytes({0x01, 3, 6, 0x00})},
      {"instrument 128", &image, bytes({0x01, 128, 2, 0x00})},
      {"an instrument the file does not store", &image, bytes({0x01, 5, 2, 0x00})},
      {"a MIDI instrument", &midiImage, bytes({0x01, 4, 2, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = *c.front;
    append(file, c.section);
    const FileResult result = read(file);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "** ERROR: Could not read file! **");
  }
  // The same front with a good section reads.
  auto good = image;
  append(good, bytes({0x01, 3, 2, 9, 1, 0x00}));
  EXPECT_TRUE(read(good).ok);
}
