// CTRL-G and CTRL-P on the current instrument: HSC-Tracker and own-form loads, every refusal
// leaving the instrument as it was, the overwrite question and saves that keep the old file when
// they fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editors/instrumentCommands.h"
#include "editors/instrumentEditor.h"
#include "tests/editors/editorTestUtil.h"
#include "tests/tune/tuneTestUtil.h"
#include "tune/instrumentFile.h"
#include "tune/tuneFile.h"

namespace {

using namespace editortest;
namespace fs = std::filesystem;

std::string chosenPath;
bool chosenSystemDialog = false;

bool answerWithChosenPath(bool, bool systemDialog, char* path, size_t size) {
  chosenSystemDialog = systemDialog;
  if (chosenPath.empty()) return false;
  snprintf(path, size, "%s", chosenPath.c_str());
  return true;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const fs::path& path) {
  std::vector<uint8_t> bytes;
  readFileBytes(path.string(), bytes, 1 << 20);
  return bytes;
}

class InstrumentCommands : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    dir = fs::temp_directory_path() / ("zavInstrumentCommands" + std::to_string(getpid()));
    fs::create_directories(dir);
    instrumentCommandHooks = InstrumentCommandHooks{};
    instrumentCommandHooks.askInstrumentPath = answerWithChosenPath;
    chosenPath.clear();
    // The current instrument has settings of every kind and a riff.
    Instrument& instrument = tune.instrument(1);
    instrument.algorithm = 4;
    instrument.operators[2].attack = 9;
    instrument.operators[3].waveType = 5;
    instrument.panning[1] = 2;
    ensureInstrumentRiff(instrument);
    instrument.riff->at(2, 0).effect = 6;
  }
  void TearDown() override {
    instrumentCommandHooks = InstrumentCommandHooks{};
    fs::remove_all(dir);
    EditorFixture::TearDown();
  }

  void load(const fs::path& path) {
    chosenPath = path.string();
    loadInstrumentCommand(0);
  }
  void save(const fs::path& path) {
    chosenPath = path.string();
    saveInstrumentCommand(0);
  }

  fs::path dir;
};

TEST_F(InstrumentCommands, TwelveBytesLoadAsHscKeepingTheSecondPair) {
  // Operator 0: tremolo and multiplier 3, volume 63 - 10, attack 15 decay 2, sustain 15 - 4,
  // release 5, wave 1; operator 1 mostly zero; feedback 5 and algorithm 1.
  writeFile(dir / "a.ins", tunetest::bytes({0x83, 0x00, 0x0A, 0x3F, 0xF2, 0x00, 0xB5, 0xF0, 0x0B,
                                            0x01, 0x00, 0x77}));
  load(dir / "a.ins");
  const Instrument& instrument = tune.instrument(1);
  EXPECT_EQ(instrument.operators[0].tremolo, 1);
  EXPECT_EQ(instrument.operators[0].multiplier, 3);
  EXPECT_EQ(instrument.operators[0].volume, 53);
  EXPECT_EQ(instrument.operators[0].attack, 15);
  EXPECT_EQ(instrument.operators[0].sustain, 4);
  EXPECT_EQ(instrument.operators[0].waveType, 1);
  EXPECT_EQ(instrument.operators[1].volume, 0);
  EXPECT_EQ(instrument.feedback[0], 5);
  EXPECT_EQ(instrument.algorithm, 1);
  EXPECT_EQ(instrument.operators[2].attack, 9) << "operators 2 and 3 stay";
  EXPECT_EQ(instrument.operators[3].waveType, 5);
  EXPECT_EQ(instrument.panning[1], 2);
  EXPECT_EQ(instrument.nameLength, 0);
  EXPECT_FALSE(instrument.riff);
  EXPECT_EQ(statusMessage(), " Instrument loaded  ");
  EXPECT_EQ(replayer.playFlags & playFlagFileCommand, 0);
}

TEST_F(InstrumentCommands, RefusedFilesLeaveTheInstrumentExactlyAsItWas) {
  auto good = writeInstrumentImage(tune.instrument(2));
  auto trailing = good;
  trailing.push_back(0);
  auto thirteen = tunetest::bytesOf(instrumentMagic);
  thirteen.push_back(5);
  auto damagedRiff = writeInstrumentImage(tune.instrument(1));
  damagedRiff.resize(damagedRiff.size() - 2);
  struct Case {
    std::vector<uint8_t> data;
    const char* message;
  };
  const Case cases[] = {
      {thirteen, "** ERROR: Instrument load error **"},
      {trailing, "** ERROR: Instrument load error **"},
      {damagedRiff, "** ERROR: Instrument load error **"},
      {tunetest::bytesOf("ZAV INST V99 and more"), "** ERROR: Instrument format not recognised **"},
      {tunetest::bytes({1, 2, 3}), "** ERROR: Instrument format not recognised **"},
  };
  Instrument before;
  ASSERT_TRUE(::copyInstrument(tune.instrument(1), before));
  for (const Case& c : cases) {
    writeFile(dir / "bad.ins", c.data);
    keys({charKey(' ')});
    load(dir / "bad.ins");
    EXPECT_NE(promptText().find(c.message), std::string::npos) << c.message;
    tunetest::expectInstrumentsEqual(tune.instrument(1), before, c.message);
  }
  keys({charKey(' ')});
  load(dir / "missing.ins");
  EXPECT_NE(promptText().find("** ERROR: File not found or file error! **"), std::string::npos);
  tunetest::expectInstrumentsEqual(tune.instrument(1), before, "missing file");

  chosenPath.clear();
  loadInstrumentCommand(0);  // cancelled: nothing happens, nothing is asked
  tunetest::expectInstrumentsEqual(tune.instrument(1), before, "cancelled");
}

TEST_F(InstrumentCommands, MidiInstrumentRoundTripAndShiftForTheSystemDialog) {
  Instrument& midi = tune.instrument(1);
  dropInstrumentRiff(midi);
  midi.algorithm = midiAlgorithm;
  midi.midiPort = 2;
  midi.midiChannel = 9;
  midi.midiProgram = 33;
  midi.midiBankHigh = 4;
  midi.volume = 50;
  shiftHeld = true;
  save(dir / "midi.ins");
  EXPECT_TRUE(chosenSystemDialog);
  EXPECT_EQ(statusMessage(), "  Instrument saved  ");
  shiftHeld = false;
  selection.currentInstrument = 9;
  load(dir / "midi.ins");
  EXPECT_FALSE(chosenSystemDialog);
  const Instrument& loaded = tune.instrument(9);
  EXPECT_EQ(loaded.algorithm, midiAlgorithm);
  EXPECT_EQ(loaded.midiPort, 2);
  EXPECT_EQ(loaded.midiChannel, 9);
  EXPECT_EQ(loaded.midiProgram, 33);
  EXPECT_EQ(loaded.midiBankHigh, 4);
  EXPECT_EQ(loaded.volume, 50);
  EXPECT_EQ(readFile(dir / "midi.ins").size(), 12u + 1 + 4 + 7) << "no operator bytes";
}

TEST_F(InstrumentCommands, SaveAsksBeforeOverwritingAndKeepsTheOldFileWhenWritingFails) {
  const auto old = tunetest::bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  writeFile(dir / "old.ins", old);
  keys({charKey('n')});
  save(dir / "old.ins");
  EXPECT_NE(promptText().find("File already exists.  OVERWRITE [y/n]?"), std::string::npos);
  EXPECT_EQ(readFile(dir / "old.ins"), old);

  {
    FileSizeLimit limit(20);  // the image with its riff is longer
    keys({charKey('y'), charKey(' ')});
    save(dir / "old.ins");
  }
  EXPECT_NE(promptText().find("** ERROR: Could not write file! **"), std::string::npos);
  EXPECT_EQ(readFile(dir / "old.ins"), old);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), "old.ins") << "no temporary file is left";
  }

  keys({charKey('y')});
  save(dir / "old.ins");
  EXPECT_EQ(readFile(dir / "old.ins"), writeInstrumentImage(tune.instrument(1)));
}

TEST_F(InstrumentCommands, WithoutTheRequesterTheNameIsTypedInThePromptBox) {
  instrumentCommandHooks.askInstrumentPath = nullptr;
  const std::string path = (dir / "typed.ins").string();
  for (char c : path) keys({charKey(c)});
  keys({enterKey});
  saveInstrumentCommand(0);
  EXPECT_EQ(readFile(path), writeInstrumentImage(tune.instrument(1)));
  keys({charKey('x'), escKey});
  saveInstrumentCommand(0);  // Esc cancels
  EXPECT_FALSE(fs::exists(dir / "x"));
}

}  // namespace
