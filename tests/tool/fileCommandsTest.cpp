// zavtool info, dump and convert: kinds, the JSON schema, failures and conversions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/fileReading.h"
#include "librarian/bank.h"
#include "tests/librarian/bankTestUtil.h"
#include "tests/tune/foreignFixtures.h"
#include "tests/tune/tuneTestUtil.h"
#include "tool/fileCommands.h"
#include "tool/makeCommands.h"
#include "tool/toolIo.h"
#include "tune/instrumentFile.h"
#include "tune/tuneFile.h"

namespace {
using nlohmann::json;
using tunetest::bytes;

class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("zavFileCommands" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string write(const std::string& name, const std::vector<uint8_t>& data) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    return path;
  }

  static std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::vector<uint8_t> data;
    readRegularFile(path, data, 1 << 20);
    return data;
  }

  // Runs dump; on success the parsed JSON, else the message.
  int dump(const std::string& path, json& result, std::string& error) {
    std::ostringstream out, err;
    const int status = runDumpCommand(path, out, err);
    error = err.str();
    if (status == 0) {
      result = json::parse(out.str());
    } else {
      EXPECT_EQ(out.str(), "") << path;
    }
    return status;
  }

  json dumpOk(const std::string& path) {
    json result;
    std::string error;
    EXPECT_EQ(dump(path, result, error), 0) << error;
    return result;
  }

  std::filesystem::path dir;
};

json clearedOperator() {
  return json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

json startSoundJson() {
  return {{"name", ".INS"},
          {"algorithm", 0},
          {"feedback", {4, 0}},
          {"panning", {0, 0}},
          {"detune", 0},
          {"volume", 64},
          {"riffSpeed", 6},
          {"drum", 0},
          {"midi",
           {{"port", 0},
            {"channel", 0},
            {"octave", 4},
            {"program", 0},
            {"bankLow", 0},
            {"bankHigh", 0}}},
          {"operators",
           {{1, 1, 1, 0, 2, 0, 63, 15, 0, 0, 6, 0},
            {1, 1, 0, 0, 2, 0, 50, 5, 0, 0, 6, 1},
            clearedOperator(),
            clearedOperator()}},
          {"riff", nullptr}};
}

TEST_F(FileCommandsTest, NewTuneDump) {
  const Tune fresh;
  const json expected = {{"speed", 6},
                         {"bpm", 125},
                         {"slowTimer", false},
                         {"percussion", false},
                         {"order", {0}},
                         {"description", json::object()},
                         {"instruments", {{"1", startSoundJson()}}},
                         {"patterns", json::object()},
                         {"trackRiffs", json::object()}};
  EXPECT_EQ(dumpOk(write("new.zav", writeCurrentTune(fresh))), expected);
  std::vector<uint8_t> legacyImage;
  ASSERT_TRUE(writeLegacyTune(fresh, legacyImage));
  json legacy = expected;
  legacy["instruments"]["1"]["name"] = "";
  EXPECT_EQ(dumpOk(write("old.zav", legacyImage)), legacy);
}

TEST_F(FileCommandsTest, TuneDumpContent) {
  Tune source;
  source.speed = 3;
  source.bpm = 140;
  source.slowTimer = true;
  source.orderList.length = 3;
  source.orderList.entries = {2, 0x81, 5};
  source.description[0][0] = 'T';
  source.description[0][1] = 0xE9;
  source.description[4][10] = '!';
  source.patterns[2].at(5, 1) = {0x31, 7, 3, 50};
  source.patterns[2].at(0, 8) = {0x0F, 0, 0, 0};
  source.trackRiffs[4].at(9, 0) = {0, 0, 2, 1};
  Instrument& second = source.instrument(2);
  second.algorithm = midiAlgorithm;
  second.nameLength = 2;
  second.name[0] = 'M';
  second.name[1] = static_cast<char>(0xFF);
  ensureInstrumentRiff(second);
  second.riff->at(0, 0).noteOctave = 0x41;
  source.instrument(3).operators[0].volume = 5;  // audible, but its riff is empty: not stored
  ensureInstrumentRiff(source.instrument(3));
  source.instrument(3).riff->at(1, 0).param = 9;

  const json dumped = dumpOk(write("song.zav", writeCurrentTune(source)));
  EXPECT_EQ(dumped["speed"], 3);
  EXPECT_EQ(dumped["bpm"], 140);
  EXPECT_EQ(dumped["slowTimer"], true);
  EXPECT_EQ(dumped["order"], json({2, 129, 5}));
  EXPECT_EQ(dumped["description"], json({{"0", "T\u00e9"}, {"4", "          !"}}));
  EXPECT_EQ(dumped["patterns"], json({{"2", {{0, 8, 15, 0, 0, 0}, {5, 1, 0x31, 7, 3, 50}}}}));
  EXPECT_EQ(dumped["trackRiffs"], json({{"4", {{9, 0, 0, 0, 2, 1}}}}));
  EXPECT_EQ(dumped["instruments"].size(), 3u);
  EXPECT_EQ(dumped["instruments"]["1"], startSoundJson());
  EXPECT_EQ(dumped["instruments"]["2"]["name"], "M\u00ff");
  EXPECT_EQ(dumped["instruments"]["2"]["riff"], json({{0, 0, 0x41, 0, 0, 0}}));
  EXPECT_EQ(dumped["instruments"]["3"]["riff"], nullptr);

  // Text leaves as \u00XX escapes.
  std::ostringstream out, err;
  ASSERT_EQ(runDumpCommand((dir / "song.zav").string(), out, err), 0);
  EXPECT_NE(out.str().find("\\u00e9"), std::string::npos);

  // An empty riff grid read from a file dumps as [].
  // It also shows that a silent instrument that differs from a cleared one is listed.
  auto file = tunetest::bytesOf(tuneMagic);
  const auto head = bytes({0x21, 0x06, 0x00, 0x05, 0, 0x80, 0, 0, 0});
  file.insert(file.end(), head.begin(), head.end());
  for (int op = 0; op < 4; ++op) {
    const auto silent = bytes({0x00, 0x3F, 0x00, 0xF0, 0x00});
    file.insert(file.end(), silent.begin(), silent.end());
  }
  const auto tail = bytes({0x02, 0x00, 0x80, 0x80, 0x00, 0x01, 0x00, 0xFF, 0xFF});
  file.insert(file.end(), tail.begin(), tail.end());
  const json withEmptyRiff = dumpOk(write("emptyRiff.zav", file));
  EXPECT_EQ(withEmptyRiff["instruments"]["5"]["riff"], json::array());
}

TEST_F(FileCommandsTest, InstrumentAndBankDumps) {
  Instrument instrument;
  instrument.algorithm = 3;
  instrument.operators[3].volume = 60;
  const json own = dumpOk(write("lead.ins", writeInstrumentImage(instrument)));
  EXPECT_EQ(own["algorithm"], 3);
  EXPECT_EQ(own["operators"][3][6], 60);
  EXPECT_EQ(own["name"], ".INS");

  // A 12-byte file becomes an instrument by its name, and starts from a cleared one.
  const auto hsc = bytes({0x01, 0x02, 0x3F, 0x00, 0xF0, 0xF0, 0xF0, 0xF0, 0x0D, 0x00, 0x03, 0x00});
  const json converted = dumpOk(write("hsc.INS", hsc));
  EXPECT_EQ(converted["name"], "");
  EXPECT_EQ(converted["algorithm"], 1);
  EXPECT_EQ(converted["feedback"], json({6, 0}));
  EXPECT_EQ(converted["operators"][0], json({0, 0, 0, 0, 1, 0, 0, 15, 0, 0, 0, 0}));
  EXPECT_EQ(converted["operators"][1][11], 3);

  Bank sample;
  makeEmptyBank(sample);
  addCategory(sample, "Keys");
  addCategory(sample, "Empty");
  Instrument piano;
  piano.nameLength = 5;
  std::copy_n("Piano", 5, piano.name);
  storeInstrument(sample, findCategory(sample, 1), piano);
  Instrument broken;
  broken.nameLength = 6;
  std::copy_n("Broken", 6, broken.name);
  ensureInstrumentRiff(broken);
  broken.riff->at(0, 0).noteOctave = 0x31;
  storeInstrument(sample, findCategory(sample, 1), broken);
  const size_t brokenPos = findEntry(sample, findCategory(sample, 1), 0);
  sample.image[brokenPos + 3 + 1 + 6 + 24 + 2] = 0x40;  // its riff cannot be unpacked
  const json bankDump = dumpOk(write("my.bnk", sample.image));
  EXPECT_EQ(bankDump["imageSize"], sample.image.size());
  ASSERT_EQ(bankDump["categories"].size(), 2u);
  EXPECT_EQ(bankDump["categories"][0], json({{"name", "Empty"}, {"entries", json::array()}}));
  EXPECT_EQ(bankDump["categories"][1]["name"], "Keys");
  EXPECT_EQ(bankDump["categories"][1]["entries"][0]["name"], "Broken");
  EXPECT_EQ(bankDump["categories"][1]["entries"][0]["instrument"], nullptr);
  EXPECT_EQ(bankDump["categories"][1]["entries"][1]["instrument"]["name"], "Piano");
}

TEST_F(FileCommandsTest, InfoAndDumpShowThePercussionModeAndTheDrums) {
  Tune source;
  source.percussion = true;
  for (int n : {2, 5}) setStartSound(source.instrument(n));
  source.instrument(2).drum = drumSnare;
  source.instrument(2).nameLength = 5;
  std::copy_n("Snare", 5, source.instrument(2).name);
  const std::string path = write("kit.zav", writeCurrentTune(source));
  std::ostringstream out, err;
  ASSERT_EQ(runInfoCommand(path, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("tune, version 0x22"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("percussion mode: on, 1 drum instrument\n"), std::string::npos);
  EXPECT_NE(out.str().find("2 \"Snare\", snare drum, FM algorithm 0, volume 64"),
            std::string::npos);
  const json dumped = dumpOk(path);
  EXPECT_EQ(dumped["percussion"], true);
  EXPECT_EQ(dumped["instruments"]["2"]["drum"], drumSnare);
  EXPECT_EQ(dumped["instruments"]["5"]["drum"], 0);

  // A drum's instrument file, whatever its name, and a library entry.
  const std::string ins = write("snare.bin", writeInstrumentImage(source.instrument(2)));
  std::ostringstream insOut, insErr;
  ASSERT_EQ(runInfoCommand(ins, insOut, insErr), 0) << insErr.str();
  EXPECT_EQ(insOut.str(),
            ins + ": instrument\n  \"Snare\", snare drum, FM algorithm 0, volume 64\n");
  EXPECT_EQ(dumpOk(ins)["drum"], drumSnare);
  Bank library;
  makeEmptyBank(library);
  addCategory(library, "Kit");
  storeInstrument(library, findCategory(library, 0), source.instrument(2));
  const std::string bankPath = write("kit.bnk", library.image);
  std::ostringstream bankOut, bankErr;
  ASSERT_EQ(runInfoCommand(bankPath, bankOut, bankErr), 0) << bankErr.str();
  EXPECT_NE(bankOut.str().find("    Snare (snare drum)\n"), std::string::npos) << bankOut.str();
  EXPECT_EQ(dumpOk(bankPath)["categories"][0]["entries"][0]["instrument"]["drum"], drumSnare);

  // Without percussion the line says so.
  Tune plain;
  std::ostringstream plainOut;
  ASSERT_EQ(runInfoCommand(write("plain.zav", writeCurrentTune(plain)), plainOut, err), 0);
  EXPECT_NE(plainOut.str().find("percussion mode: off\n"), std::string::npos);
}

TEST_F(FileCommandsTest, KindsByMagicThenName) {
  const auto tuneMagicBytes = tunetest::bytesOf(tuneMagic);
  const auto bankMagicBytes = tunetest::bytesOf(bankMagic);
  const auto instrumentMagicBytes = tunetest::bytesOf(instrumentMagic);
  struct Case {
    std::vector<uint8_t> data;
    std::string path;
    ToolFileKind kind;
  };
  const Case cases[] = {
      {bankMagicBytes, "a.zav", ToolFileKind::bankFile},
      {bankMagicBytes, "a.ins", ToolFileKind::bankFile},
      {instrumentMagicBytes, "a.bnk", ToolFileKind::instrumentFile},
      {tunetest::bytesOf(drumInstrumentMagic), "a.zav", ToolFileKind::instrumentFile},
      {tuneMagicBytes, "a.ins", ToolFileKind::tuneFile},
      {{1, 2}, "ZAV.BNK", ToolFileKind::bankFile},
      {{1, 2}, "x.Bnk", ToolFileKind::bankFile},
      {{1, 2}, "x.iNs", ToolFileKind::instrumentFile},
      {{1, 2}, "x.hsc", ToolFileKind::tuneFile},
      {tunetest::bytesOf("SBI\x1A"), "x", ToolFileKind::instrumentFile},
      {tunetest::bytesOf("#OPL_II#"), "x.zav", ToolFileKind::instrumentFile},
      {{1, 2}, "x.Sbi", ToolFileKind::instrumentFile},
      {{1, 2}, "x.ibk", ToolFileKind::instrumentFile},
      {{1, 2}, "GENMIDI.OP2", ToolFileKind::instrumentFile},
      {{1, 2}, "x.wopl", ToolFileKind::instrumentFile},
      {{1, 2}, "x.opli", ToolFileKind::instrumentFile},
      {tunetest::bytesOf(std::string_view("\x01\x00"
                                          "ADLIB-",
                                          8)),
       "STANDARD.BNK", ToolFileKind::instrumentFile},
      {{1, 2}, "x.TMB", ToolFileKind::instrumentFile},
      {{1, 2}, "x.ad", ToolFileKind::instrumentFile},
      {{1, 2}, "SAMPLE.OPL", ToolFileKind::instrumentFile},
      {{1, 2}, "x", ToolFileKind::tuneFile},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolFileKind(c.path, c.data.data(), c.data.size()), c.kind) << c.path;
}

TEST_F(FileCommandsTest, FailuresPrintTheMessageAndExitWithOne) {
  auto tuneWith = [](std::initializer_list<int> tail) {
    auto file = tunetest::bytesOf(tuneMagic);
    const auto more = bytes(tail);
    file.insert(file.end(), more.begin(), more.end());
    return file;
  };
  std::vector<uint8_t> scrm(64, 0);
  scrm[28] = 0x1A;
  scrm[29] = 16;
  std::copy_n("SCRM", 4, scrm.begin() + 44);
  auto instrumentExtra = writeInstrumentImage(Instrument{});
  instrumentExtra.push_back(0);
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
    std::string message;
  };
  const Case cases[] = {
      {"cut.zav", tuneWith({0x21, 0x06, 0x00}), "** ERROR: Could not read file! **"},
      {"order.zav", tuneWith({0x21, 0x06, 0x00, 0x00, 0x65}), "** ERROR: Could not read file! **"},
      {"version.zav", tuneWith({0x30, 0x06}), "** ERROR: Unrecognised .ZAV file version **"},
      {"legacy.zav", tuneWith({0x10, 0x06, 0x00, 0x00}),
       "** ERROR: .ZAV tune file format error **"},
      {"song.s3m", scrm,
       "** ERROR: ScreamTracker files no longer supported. Convert them using ZAV 1.1 **"},
      {"song.hsc", bytes({1, 2, 3}),
       "** ERROR: HSC-Tracker files no longer supported. Convert them uisng ZAV 1.1 **"},
      {"text.txt", tunetest::bytesOf("hello"), "** ERROR: File format not recognised **"},
      {"extra.ins", instrumentExtra, "** ERROR: Instrument load error **"},
      {"short.ins", bytes({1, 2, 3}), "** ERROR: Instrument format not recognised **"},
      {"bad.bnk", tunetest::bytesOf("ZAV BANK V01x"),
       "** ERROR: Instrument bank is corrupted. Please revert to a backup. **"},
      {"tiny.bnk", bytes({1}),
       "** ERROR: Instrument bank is corrupted. Please revert to a backup. **"},
  };
  for (const Case& c : cases) {
    const std::string path = write(c.name, c.data);
    json unused;
    std::string error;
    EXPECT_EQ(dump(path, unused, error), 1) << c.name;
    EXPECT_EQ(error, c.message + "\n") << c.name;
    std::ostringstream out, err;
    EXPECT_EQ(runInfoCommand(path, out, err), 1) << c.name;
    EXPECT_EQ(err.str(), c.message + "\n");
    std::ostringstream convertErr;
    EXPECT_EQ(runConvertCommand(path, (dir / "out.zav").string(), false, convertErr), 1);
    EXPECT_EQ(convertErr.str(), c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.zav"));
  }
  json unused;
  std::string error;
  // Files that cannot be read name the path and the reason.
  const std::string pipe = (dir / "pipe.zav").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  std::filesystem::create_directories(dir / "folder.zav");
  const std::string openError(fileOpenErrorMessage);
  const std::pair<std::string, std::string> unreadable[] = {
      {(dir / "missing.zav").string(), "No such file or directory"},
      {(dir / "folder.zav").string(), "is a folder"},
      {pipe, "not a regular file"},  // would block a plain open
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& [path, reason] : unreadable) {
    EXPECT_EQ(dump(path, unused, error), 1);
    EXPECT_EQ(error, openError + " (" + path + ": " + reason + ")\n");
    std::ostringstream out, err;
    EXPECT_EQ(runConvertCommand(path, (dir / "out.zav").string(), false, err), 1);
    EXPECT_EQ(err.str(), openError + " (" + path + ": " + reason + ")\n");
    // The text sources of make-bank and make-tune too.
    std::ostringstream bankErr, tuneErr;
    EXPECT_EQ(runMakeBankCommand(path, (dir / "out.bnk").string(), bankErr), 1);
    EXPECT_EQ(bankErr.str(), path + ": cannot read the file: " + reason + "\n");
    EXPECT_EQ(runMakeTuneCommand(path, (dir / "out.zav").string(), tuneErr), 1);
    EXPECT_EQ(tuneErr.str(), path + ": cannot read the file: " + reason + "\n");
  }
  // A bank longer than a bank can be is refused, not shown in part.
  EXPECT_EQ(dump(write("long.bnk", banktest::bankPastTheLimit()), unused, error), 1);
  EXPECT_EQ(error, std::string(bankCorruptedMessage) + "\n");
}

// make-bank and make-tune write nothing when what they would read is not a text source or the
// output is that source (a slip on the command line): the file in the output's place stays.
TEST_F(FileCommandsTest, MakeRefusesBinaryInputAndTheSourceAsOutput) {
  using Make = int (*)(const std::string&, const std::string&, std::ostream&);
  const std::pair<const char*, Make> commands[] = {{"make-bank", runMakeBankCommand},
                                                   {"make-tune", runMakeTuneCommand}};
  // An instrument bank of another program: a first line that reads as a comment, then binary.
  std::vector<uint8_t> op2 = tunetest::bytesOf("#OPL_II#");
  op2.resize(11908, 0);
  op2[100] = '\n';
  const std::string binary = write("GENMIDI.OP2", op2);
  const std::string unbroken = write("long.txt", tunetest::bytesOf("#" + std::string(8191, 'x')));
  const std::string source = write("p.txt", tunetest::bytesOf("speed 6\n"));
  const std::string linked = (dir / "link.txt").string();
  std::filesystem::create_hard_link(source, linked);
  for (const auto& [name, make] : commands) {
    SCOPED_TRACE(name);
    const std::string library = write("ZAV.BNK", tunetest::bytesOf("precious"));
    struct Case {
      std::string in, out, message;
    };
    const Case cases[] = {
        {binary, library, binary + ":1: not a text file: it holds the control character \\x00"},
        {unbroken, library, unbroken + ": not a text file: 8 KiB without a line end"},
        {source, source,
         "** ERROR: Could not write file! ** (" + source + " is the source itself)"},
        {source, linked,
         "** ERROR: Could not write file! ** (" + linked + " is the source itself)"},
    };
    for (const Case& c : cases) {
      std::ostringstream err;
      EXPECT_EQ(make(c.in, c.out, err), 1) << c.in;
      EXPECT_EQ(err.str(), c.message + "\n");
    }
    EXPECT_EQ(tunetest::bytesOf("precious"), readFileBytes(library));
    EXPECT_EQ(tunetest::bytesOf("speed 6\n"), readFileBytes(source));
  }
}

// Names from the command line come back in messages with their control characters written out,
// and a runaway one cut short.
TEST_F(FileCommandsTest, MessagesShowNamesSafely) {
  const std::string odd = (dir / "two\nlines\x1b[2J.txt").string();
  std::ostringstream err;
  EXPECT_EQ(runMakeTuneCommand(odd, (dir / "out.zav").string(), err), 1);
  EXPECT_EQ(err.str(), (dir / "two\\nlines\\x1B[2J.txt").string() +
                           ": cannot read the file: No such file or directory\n");
  std::ostringstream infoErr, out;
  const std::string huge(100000, 'n');
  EXPECT_EQ(runInfoCommand(huge, out, infoErr), 1);
  EXPECT_LT(infoErr.str().size(), 4200u);
  EXPECT_NE(infoErr.str().find(std::string(4096, 'n') + "...:"), std::string::npos);
}

TEST_F(FileCommandsTest, ConvertWritesCurrentLegacyAndInstrumentForms) {
  Tune source;
  source.patterns[1].at(0, 0) = {0x31, 1, 0, 0};
  source.patterns[50].at(0, 0) = {0x31, 1, 0, 0};
  source.bpm = 99;
  const std::string in = write("in.zav", writeCurrentTune(source));
  std::ostringstream err;
  ASSERT_EQ(runConvertCommand(in, (dir / "old.zav").string(), true, err), 0) << err.str();
  const json old = dumpOk((dir / "old.zav").string());
  EXPECT_EQ(old["bpm"], 125);
  EXPECT_EQ(old["patterns"].size(), 1u);
  ASSERT_EQ(runConvertCommand((dir / "old.zav").string(), (dir / "new.zav").string(), false, err),
            0);
  EXPECT_EQ(dumpOk((dir / "new.zav").string()), old);

  const std::string hsc = write(
      "hsc.ins", bytes({0x01, 0x02, 0x3F, 0x00, 0xF0, 0xF0, 0xF0, 0xF0, 0x0D, 0x00, 0x03, 0x00}));
  ASSERT_EQ(runConvertCommand(hsc, (dir / "own.ins").string(), false, err), 0);
  EXPECT_EQ(dumpOk((dir / "own.ins").string()), dumpOk(hsc));
  std::ifstream own(dir / "own.ins", std::ios::binary);
  std::string magic(12, '\0');
  own.read(magic.data(), 12);
  EXPECT_EQ(magic, "ZAV INST V10");

  // A legacy image too big to write leaves the previous file as it was.
  Tune big;
  for (int p = 0; p < 32; ++p) {
    for (auto& item : big.patterns[p].items) item = {0x31, 1, 2, 3};
  }
  const std::string bigPath = write("big.zav", writeCurrentTune(big));
  std::ostringstream bigErr;
  EXPECT_EQ(runConvertCommand(bigPath, (dir / "old.zav").string(), true, bigErr), 1);
  EXPECT_EQ(bigErr.str(), "** ERROR: Could not write file! ** (" + (dir / "old.zav").string() +
                             ": too large for the legacy form)\n");
  EXPECT_EQ(dumpOk((dir / "old.zav").string()), old);

  std::ostringstream infoOut, infoErr;
  ASSERT_EQ(runInfoCommand(in, infoOut, infoErr), 0);
  EXPECT_NE(infoOut.str().find("tune, version 0x21"), std::string::npos);
  EXPECT_NE(infoOut.str().find("effects H J K Q S: none used"), std::string::npos);
  EXPECT_NE(infoOut.str().find("patterns used: 1 50"), std::string::npos);

  // The form and whether the new effects act: 0x22 when they do, 0x21 for an old tune's cells.
  for (const bool acting : {true, false}) {
    Tune effects;
    effects.extendedEffects = acting;
    effects.patterns[2].at(0, 0) = {0x45, 1, 17, 49};
    effects.trackRiffs[1].at(0, 0) = {0x45, 1, 28, 2};
    const std::string path = write("effects.zav", writeCurrentTune(effects));
    std::ostringstream out, errors;
    ASSERT_EQ(runInfoCommand(path, out, errors), 0);
    EXPECT_NE(out.str().find(acting ? "tune, version 0x22\n" : "tune, version 0x21\n"),
              std::string::npos);
    EXPECT_NE(out.str().find(acting ? "effects H J K Q S: 2 cells, acting\n"
                                    : "effects H J K Q S: 2 cells, inert, as in the versions "
                                      "before them\n"),
              std::string::npos)
        << out.str();
  }
}
// Every form of the same registers dumps as the instrument of the 12-byte image of them; a bank
// dumps its format and the same instrument objects.
TEST_F(FileCommandsTest, ForeignFormsDumpAsTheTwelveByteImage) {
  std::mt19937 random(12);
  for (int round = 0; round < 8; ++round) {
    // Audible, since a bank leaves out the slots that cannot sound.
    const foreign::Voice voice = foreign::randomAudibleVoice(random);
    const json expected = dumpOk(write("same.ins", foreign::hscImage(voice)));
    const foreign::WoplEntry entry{"", 0, voice, foreign::randomVoice(random)};
    EXPECT_EQ(dumpOk(write("same.sbi", foreign::sbiFile("", voice))), expected);
    EXPECT_EQ(dumpOk(write("same.opli", foreign::opliFile(entry))), expected);
    const json alone = json::array({expected});
    const struct {
      const char* path;
      const char* format;
      std::vector<uint8_t> file;
    } banks[] = {
        {"same.ibk", "IBK", foreign::ibkFile({{"", voice}})},
        {"same.op2", "OP2", foreign::op2File({{"", voice, voice, 4}})},
        {"same.wopl", "WOPL", foreign::woplFile(3, 1, 0, {entry})},
        {"same.bnk", "BNK", foreign::adlibBnkFile({{"", voice}})},
        {"same.tmb", "TMB", foreign::tmbFile({voice})},
        {"same.ad", "AD", foreign::ailFile({{false, voice, voice}})},
    };
    for (const auto& bank : banks) {
      EXPECT_EQ(dumpOk(write(bank.path, bank.file)),
                json({{"format", bank.format}, {"instruments", alone}}))
          << bank.path;
    }
  }
}

TEST_F(FileCommandsTest, ForeignInfoAndConvert) {
  const foreign::Voice voice = foreign::audibleVoice(1, 2, 1);
  std::ostringstream out, err;
  ASSERT_EQ(runInfoCommand(write("organ.sbi", foreign::sbiFile("Organ", voice)), out, err), 0);
  EXPECT_NE(out.str().find("SBI instrument\n  \"Organ\", FM algorithm 1, 2 operators"),
            std::string::npos)
      << out.str();
  out.str("");
  const std::string wopl = write(
      "set.wopl",
      foreign::woplFile(2, 1, 0, {{"Lead", 0x01, voice, voice}, {"Pad", 0x00, voice, voice}}));
  ASSERT_EQ(runInfoCommand(wopl, out, err), 0);
  EXPECT_NE(out.str().find("WOPL instrument bank, 2 instruments (126 empty slots left out)\n"
                           "    1 \"Lead\", FM algorithm 5"),
            std::string::npos)
      << out.str();

  // A single foreign instrument converts to the own form; a bank is refused.
  const std::string converted = (dir / "organ.ins").string();
  ASSERT_EQ(runConvertCommand((dir / "organ.sbi").string(), converted, false, err), 0) << err.str();
  EXPECT_EQ(dumpOk(converted), dumpOk((dir / "organ.sbi").string()));
  std::ostringstream bankErr;
  EXPECT_EQ(runConvertCommand(wopl, (dir / "x.ins").string(), false, bankErr), 1);
  EXPECT_NE(bankErr.str().find("zavtool import"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.ins"));
}

class ImportCommandTest : public FileCommandsTest {
 protected:
  void SetUp() override {
    FileCommandsTest::SetUp();
    library = (dir / "ZAV.BNK").string();
  }
  int import(const std::vector<std::string>& files, const std::string& category = "") {
    output.str("");
    errors.str("");
    return runImportCommand(library, files, category, output, errors);
  }
  std::vector<uint8_t> libraryBytes() { return readFileBytes(library); }
  std::string library;
  std::ostringstream output, errors;
};

TEST_F(ImportCommandTest, AddsEveryInstrumentIntoCategoriesNamedAfterTheFiles) {
  const foreign::Voice voice = foreign::audibleVoice(0, 4, 2);
  const std::string sbi = write("Warm Pad.sbi", foreign::sbiFile("", voice));
  const std::string op2 = write("GENMIDI.OP2", foreign::op2File({{"Piano", voice, voice}}));
  ASSERT_EQ(import({sbi, op2}), 0) << errors.str();
  const json bankDump = dumpOk(library);
  ASSERT_EQ(bankDump["categories"].size(), 2u);
  EXPECT_EQ(bankDump["categories"][0]["name"], "GENMIDI");
  EXPECT_EQ(bankDump["categories"][0]["entries"].size(), 1u) << "174 empty slots skipped";
  EXPECT_NE(output.str().find("GENMIDI.OP2: 1 instrument into \"GENMIDI\", 174 empty slots "
                              "skipped\n"),
            std::string::npos)
      << output.str();
  EXPECT_EQ(bankDump["categories"][1]["name"], "Warm Pad");
  // A blank name becomes the file's name and the instrument's place in it.
  EXPECT_EQ(bankDump["categories"][1]["entries"][0]["name"], "Warm Pad 1");
  json stored = bankDump["categories"][1]["entries"][0]["instrument"];
  json read = dumpOk(sbi);
  stored.erase("name");
  read.erase("name");
  EXPECT_EQ(stored, read);

  // Into a named category, made or found; the bank grows.
  const auto before = libraryBytes();
  ASSERT_EQ(import({sbi}, "Pads"), 0) << errors.str();
  ASSERT_EQ(import({sbi}, "Pads"), 0) << errors.str();
  const json grown = dumpOk(library);
  ASSERT_EQ(grown["categories"].size(), 3u);
  EXPECT_EQ(grown["categories"][1]["name"], "Pads");
  EXPECT_EQ(grown["categories"][1]["entries"].size(), 2u);
  EXPECT_GT(libraryBytes().size(), before.size());
}

TEST_F(ImportCommandTest, ATunesInstrumentsDumpAsABankAndImportUnderTheirNumbers) {
  // Instrument 1 is the start sound every tune has (named ".INS"); 4 is named, 12 has no name,
  // which the library gives as the file's name and the instrument's number.
  auto source = std::make_unique<Tune>();
  Instrument& flute = source->instrument(4);
  flute.operators[0].volume = 50;
  const std::string fluteName = "Flute";
  std::copy(fluteName.begin(), fluteName.end(), flute.name);
  flute.nameLength = 5;
  source->instrument(12).operators[0].volume = 30;
  source->instrument(12).nameLength = 0;
  const std::string tunePath = write("My Song.zav", writeCurrentTune(*source));

  std::ostringstream out, err;
  ASSERT_EQ(runDumpCommand(tunePath, out, err, true), 0) << err.str();
  const json bank = json::parse(out.str());
  EXPECT_EQ(bank["format"], "TUNE");
  EXPECT_EQ(bank["numbers"], json({1, 4, 12}));
  ASSERT_EQ(bank["instruments"].size(), 3u);
  EXPECT_EQ(bank["instruments"][1], dumpOk(tunePath)["instruments"]["4"]);

  ASSERT_EQ(import({tunePath}), 0) << errors.str();
  EXPECT_NE(output.str().find("3 instruments into \"My Song\""), std::string::npos)
      << output.str();
  const json stored = dumpOk(library);
  ASSERT_EQ(stored["categories"].size(), 1u);
  std::vector<std::string> names;
  for (const json& entry : stored["categories"][0]["entries"]) names.push_back(entry["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{".INS", "Flute", "My Song 12"}));
}

TEST_F(ImportCommandTest, RefusalsChangeNothing) {
  const foreign::Voice voice = foreign::audibleVoice(0, 4, 2);
  const std::string sbi = write("one.sbi", foreign::sbiFile("One", voice));
  ASSERT_EQ(import({sbi}), 0);
  const auto before = libraryBytes();

  // A WOPL bank of many instruments passes the 65535-byte limit: nothing is added, not even the
  // files before it on the command line.
  std::vector<foreign::WoplEntry> many(128 * 20, {"Tone", 0x01, voice, voice});
  const std::string big = write("big.wopl", foreign::woplFile(2, 20, 0, many));
  Instrument midi;
  midi.algorithm = midiAlgorithm;
  const std::string midiFile = write("midi.ins", writeInstrumentImage(midi));
  auto damaged = foreign::ibkFile({});
  damaged.pop_back();
  const std::string damagedFile = write("bad.ibk", damaged);
  struct Case {
    std::vector<std::string> files;
    std::string category;
    std::string message;
  };
  const Case cases[] = {
      {{sbi, big}, "", "** ERROR: No more space left in instrument bank **"},
      {{sbi, midiFile}, "", "** Can't store MIDI instruments **"},
      {{sbi, damagedFile}, "", "** ERROR: IBK file cut short in its names **"},
      {{sbi, (dir / "missing.sbi").string()}, "", "** ERROR: File not found or file error! **"},
      {{sbi}, std::string(25, 'x'), "a category name is 1 to 24 printable characters"},
      {{sbi}, "   ", "a category name is 1 to 24 printable characters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import(c.files, c.category), 1) << c.message;
    EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
    EXPECT_EQ(libraryBytes(), before) << c.message;
  }

  // A library that cannot be written reports no file as added.
  const std::string kept = library;
  library = (dir / "no such folder" / "ZAV.BNK").string();
  EXPECT_EQ(import({sbi}), 1);
  EXPECT_EQ(output.str(), "");
  EXPECT_NE(errors.str().find("** ERROR: Could not write file! **"), std::string::npos);
  library = kept;
  ASSERT_EQ(import({sbi}), 0);
  EXPECT_EQ(output.str().rfind(sbi + ": 1 instrument into \"one\"\n", 0), 0u) << output.str();
  write("ZAV.BNK", before);

  // A corrupted library is left alone.
  auto corrupted = before;
  corrupted.push_back(7);
  write("ZAV.BNK", corrupted);
  EXPECT_EQ(import({sbi}), 1);
  EXPECT_EQ(errors.str(), std::string(bankCorruptedMessage) + "\n");
  EXPECT_EQ(libraryBytes(), corrupted);
}

// An AdLib bank and our library share the .BNK name; neither is ever taken for a damaged other.
TEST_F(ImportCommandTest, AnAdlibBankIsAnInstrumentBankWhateverItsName) {
  const foreign::Voice voice = foreign::audibleVoice(1, 3, 2);
  const std::string adlib =
      write("STANDARD.BNK", foreign::adlibBnkFile({{"PIANO1", voice}, {"", foreign::Voice{}}}));
  std::ostringstream out, err;
  ASSERT_EQ(runInfoCommand(adlib, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("BNK instrument bank, 1 instrument (1 empty slot left out)\n"
                           "    1 \"PIANO1\""),
            std::string::npos)
      << out.str();

  ASSERT_EQ(import({adlib}), 0) << errors.str();
  EXPECT_NE(output.str().find("STANDARD.BNK: 1 instrument into \"STANDARD\", 1 empty slot "
                              "skipped\n"),
            std::string::npos)
      << output.str();

  // Given where the library belongs, it is named for what it is and left as it was.
  const auto adlibBytes = readFileBytes(adlib);
  output.str("");
  errors.str("");
  EXPECT_EQ(runImportCommand(adlib, {library}, "", output, errors), 1);
  EXPECT_EQ(errors.str().find(bankCorruptedMessage), std::string::npos) << errors.str();
  EXPECT_NE(errors.str().find("is an AdLib instrument bank, not a library"), std::string::npos)
      << errors.str();
  EXPECT_EQ(readFileBytes(adlib), adlibBytes);
  const std::string ibk = write("PIANO.IBK", foreign::ibkFile({{"PIANO", voice}}));
  errors.str("");
  EXPECT_EQ(runImportCommand(ibk, {library}, "", output, errors), 1);
  EXPECT_NE(errors.str().find("is an instrument file, not a library"), std::string::npos)
      << errors.str();
}

class ExportCommandTest : public ImportCommandTest {
 protected:
  int exportTo(const std::string& source, const std::string& out, const std::string& category = "",
               int number = 0) {
    output.str("");
    errors.str("");
    return runExportCommand(source, out, category, number, output, errors);
  }
};

// A library written as WOPL and imported again gives the same instruments, a category and a
// single instrument too; what a form cannot hold is refused with the reason.
TEST_F(ExportCommandTest, ExportedInstrumentsImportAsTheyWere) {
  const foreign::Voice voice = foreign::audibleVoice(0, 4, 2);
  const std::string ibk = write(
      "Keys.ibk", foreign::ibkFile({{"Piano", voice}, {"Organ", foreign::audibleVoice(1, 2, 3)}}));
  const std::string opli =
      write("Lead.opli", foreign::opliFile({"Lead", 0x01, voice, foreign::audibleVoice(1, 0, 1)}));
  ASSERT_EQ(import({ibk, opli}), 0) << errors.str();
  const json before = dumpOk(library);

  const std::string wopl = (dir / "all.wopl").string();
  ASSERT_EQ(exportTo(library, wopl), 0) << errors.str();
  EXPECT_EQ(output.str(), messageName(wopl) + ": 3 instruments written in 2 banks\n");
  const std::string again = (dir / "again.bnk").string();
  output.str("");
  ASSERT_EQ(runImportCommand(again, {wopl}, "", output, errors), 0) << errors.str();
  // Each category of the library is a bank of the file, in one category here.
  json expected = json::array();
  for (const json& category : before["categories"])
    for (const json& entry : category["entries"]) expected.push_back(entry);
  std::sort(expected.begin(), expected.end(),
            [](const json& a, const json& b) { return a["name"] < b["name"]; });
  EXPECT_EQ(dumpOk(again)["categories"][0]["entries"], expected);

  // One category; one instrument by its place, as OPLI and as SBI.
  ASSERT_EQ(exportTo(library, (dir / "keys.wopl").string(), "Keys"), 0) << errors.str();
  EXPECT_EQ(dumpOk((dir / "keys.wopl").string())["instruments"].size(), 2u);
  ASSERT_EQ(exportTo(library, (dir / "organ.sbi").string(), "Keys", 1), 0) << errors.str();
  json organ = dumpOk((dir / "organ.sbi").string());
  EXPECT_EQ(organ, before["categories"][0]["entries"][0]["instrument"]);
  ASSERT_EQ(exportTo(opli, (dir / "lead.opli").string()), 0) << errors.str();
  EXPECT_EQ(dumpOk((dir / "lead.opli").string()), dumpOk(opli));

  struct Case {
    std::string source, out, category;
    int number;
    std::string message;
  };
  const Case refused[] = {
      {opli, (dir / "lead.sbi").string(), "", 0, "has four operators (algorithm 4)"},
      {library, (dir / "two.opli").string(), "Keys", 0, "holds 2 instruments"},
      {library, (dir / "x.ins").string(), "", 0, "must end in .WOPL"},
      {library, (dir / "x.wopl").string(), "Drums", 0, "has no category \"Drums\""},
      {ibk, (dir / "x.opli").string(), "", 9, "has no instrument 9"},
      {ibk, (dir / "x.wopl").string(), "Keys", 0, "--category is for a library bank"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(exportTo(c.source, c.out, c.category, c.number), 1) << c.message;
    EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
    EXPECT_FALSE(std::filesystem::exists(c.out)) << c.message;
  }
}

}  // namespace
