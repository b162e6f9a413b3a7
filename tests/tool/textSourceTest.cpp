// The text sources of presets and demo tunes: note names, item sequences with repeats and named
// parts, instruments, whole tunes, and a message naming the line for each kind of mistake.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tool/gridText.h"
#include "tool/instrumentText.h"
#include "tool/presetSource.h"
#include "tool/tuneSource.h"

namespace {

TEST(NoteNames, AsTheTrackerShowsThem) {
  struct Case {
    const char* text;
    int noteOctave;  // -1: refused
  };
  const Case cases[] = {
      {"C#0", 0x01}, {"C-1", 0x0C}, {"C#4", 0x41}, {"C-4", 0x3C}, {"A-4", 0x49}, {"B-7", 0x7B},
      {"C-8", 0x7C}, {"OFF", 0x0F}, {"C-0", -1},   {"C#8", -1},   {"E#4", -1},   {"H-4", -1},
      {"c-4", -1},   {"C-9", -1},   {"C-", -1},    {"C--4", -1},  {"-C4", -1},   {"", -1},
  };
  for (const Case& c : cases) {
    uint8_t noteOctave = 0;
    const bool ok = parseNote(c.text, noteOctave);
    EXPECT_EQ(ok, c.noteOctave >= 0) << c.text;
    if (ok) {
      EXPECT_EQ(noteOctave, c.noteOctave) << c.text;
    }
  }
  // Every note reads back as it is shown, and the semitones count up by one.
  for (int semitone = 1; semitone <= 96; ++semitone) {
    const int note = semitone % 12 == 0 ? 12 : semitone % 12;
    const auto stored = static_cast<uint8_t>((semitone - note) / 12 << 4 | note);
    uint8_t parsed = 0;
    ASSERT_TRUE(parseNote(noteText(stored), parsed)) << noteText(stored);
    EXPECT_EQ(parsed, stored);
    EXPECT_EQ(semitoneOf(stored), semitone);
  }
}

// Splits one line of text into sequence tokens.
std::vector<SequenceToken> tokens(const std::string& text, SourceReader& reader) {
  EXPECT_TRUE(splitSource(text, reader)) << reader.error;
  std::vector<SequenceToken> result;
  for (const SourceLine& line : reader.lines) {
    for (const SourceToken& token : line.tokens) result.push_back({token, line.number});
  }
  return result;
}

std::vector<SequenceToken> macroTokens(const std::string& text) {
  SourceReader reader;
  return tokens(text, reader);
}

bool expand(const std::string& text, const SequenceMacros& macros, std::vector<PatternItem>& items,
            std::string& error) {
  SourceReader reader;
  reader.path = "t";
  const bool ok = expandSequence(tokens(text, reader), macros, items, reader);
  error = reader.error;
  return ok;
}

std::string itemsText(const std::vector<PatternItem>& items) {
  std::string text;
  for (const PatternItem& item : items) {
    if (!text.empty()) text += ' ';
    text += item.empty() ? "." : noteText(item.noteOctave);
    if (item.instrument) text += "@" + std::to_string(item.instrument);
    if (item.effect) text += "/" + std::to_string(item.effect) + ":" + std::to_string(item.param);
  }
  return text;
}

TEST(Sequences, ExpandIntoOneItemPerLine) {
  SequenceMacros macros;
  macros["riff"] = macroTokens("C-3 E-3 | G-3 OFF");
  std::vector<PatternItem> items;
  std::string error;
  struct Case {
    const char* text;
    const char* items;
  };
  const Case cases[] = {
      {"C-4@3/A05 . /C40 OFF", "C-4@3/10:5 . ---/12:40 OFF"},
      {"C-4:3 .:2 D#2@127", "C-4 . . . . D#2@127"},
      {"[ C-4 . ]x3", "C-4 . C-4 . C-4 ."},
      {"[ [ C-4 ]x2 D-4 ] E-4", "C-4 C-4 D-4 E-4"},
      {"$riff $riff+12 $riff-1", "C-3 E-3 G-3 OFF C-4 E-4 G-4 OFF B-2 D#3 F#3 OFF"},
      {"$riff+9", "A-3 C#4 E-4 OFF"},
      {"/D00:2 /F06", "---/13:0 . ---/15:6"},
  };
  for (const Case& c : cases) {
    items.clear();
    ASSERT_TRUE(expand(c.text, macros, items, error)) << c.text << ": " << error;
    EXPECT_EQ(itemsText(items), c.items) << c.text;
  }
}

TEST(Sequences, MistakesAreNamedWithTheirLine) {
  SequenceMacros macros;
  macros["up"] = macroTokens("C-8");
  // Sequences of nothing, each using the one before a hundred times.
  macros["e0"] = {};
  for (int depth = 1; depth <= 6; ++depth) {
    std::string uses;
    for (int k = 0; k < 100; ++k) uses += "$e" + std::to_string(depth - 1) + " ";
    macros["e" + std::to_string(depth)] = macroTokens(uses);
  }
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"C-4\nX-4", "t:2: 'X-4' is not a note"},
      {"C-4@0", "t:1: an instrument is written @1 to @127"},
      {"C-4@128", "t:1: an instrument is written @1 to @127"},
      {"OFF@3", "t:1: a key off takes no instrument"},
      {"/W00", "t:1: an effect is written /A05"},
      {"/005", "t:1: an effect is written /A05"},
      {"/A5", "t:1: an effect is written /A05"},
      {"C-4:0", "t:1: a length is written :1 to :64"},
      {".:64 C-4", "t:1: the sequence runs past line 64"},
      {"[ [ [ C-4 ]x64 ]x64 ]x64", "t:1: the sequence runs past line 64"},
      {"[ C-4", "t:1: a [ is not closed"},
      {"C-4 ]", "t:1: a ] without its ["},
      {"[ C-4 ]y2", "t:1: a repeat closes with ] or ]x2 to ]x64"},
      {"$down", "t:1: no sequence is defined as 'down'"},
      {"$up+1", "t:1: transposing takes C-8 out of the range C#0-C-8"},
      {"\"C-4\"", "t:1: a name in quotes is not an item"},
      {"$e6", "t:1: the sequence takes too long to write out"},
  };
  for (const Case& c : cases) {
    std::vector<PatternItem> items;
    std::string error;
    EXPECT_FALSE(expand(c.text, macros, items, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

// Every '[' is a level of the expander's recursion: a source of tens of thousands of them, far
// inside the size limit, must be refused at the line where they start, not run off the stack.
TEST(Sequences, RepeatsNestWithinABound) {
  const auto nested = [](int depth) {
    std::string text;
    for (int k = 0; k < depth; ++k) text += "[ ";
    text += "C-4";
    for (int k = 0; k < depth; ++k) text += " ]";
    return text;
  };
  std::vector<PatternItem> items;
  std::string error;
  ASSERT_TRUE(expand(nested(32), {}, items, error)) << error;
  EXPECT_EQ(itemsText(items), "C-4");

  // In a pattern of a tune and in the riff of a preset.
  const std::string deep = nested(90000);
  auto tune = std::make_unique<Tune>();
  SourceReader reader;
  reader.path = "deep.txt";
  ASSERT_TRUE(splitSource("pattern 0\n 1 .\n " + deep + "\nend\n", reader)) << reader.error;
  EXPECT_FALSE(parseTuneSource(reader, "", *tune));
  EXPECT_EQ(reader.error, "deep.txt:3: repeats are nested more than 32 deep");
  SourceReader presets;
  presets.path = "presets.txt";
  PresetLibrary library;
  ASSERT_TRUE(splitSource(
      "category \"K\"\ninstrument \"A\"\n op1 volume 63\n riff\n 1 " + deep + "\n end\n", presets))
      << presets.error;
  EXPECT_FALSE(parsePresetSource(presets, library));
  EXPECT_EQ(presets.error, "presets.txt:5: repeats are nested more than 32 deep");
  // Named sequences count towards the bound where they are used.
  SequenceMacros macros;
  macros["inner"] = macroTokens(nested(20));
  items.clear();
  EXPECT_FALSE(
      expand("[ [ [ [ [ [ [ [ [ [ [ [ [ $inner ] ] ] ] ] ] ] ] ] ] ] ] ]", macros, items, error));
  EXPECT_EQ(error, "t:1: repeats are nested more than 32 deep");
}

// The fuzz target of the text sources must be let try inputs as long as a source may be, or it
// never meets a fault that takes a long source (as deep nesting does).
TEST(TextSourceFuzzing, TriesSourcesUpToTheSizeLimit) {
  std::ifstream options(ZAV_SOURCE_DIR "/fuzz/textSourceFuzz.options");
  ASSERT_TRUE(options) << "fuzz/textSourceFuzz.options is missing";
  std::string line;
  long maxLength = 0;
  while (std::getline(options, line)) {
    if (line.rfind("max_len = ", 0) == 0) maxLength = std::stol(line.substr(10));
  }
  EXPECT_EQ(maxLength, static_cast<long>(maxSourceBytes));
}

// A source is text: a binary file (an instrument bank given by mistake) whose first line looks
// like a comment must not read as an empty source.
TEST(SourceText, WhatIsNotTextIsRefusedWithItsLine) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {std::string("#OPL_II#\0\0\x01", 11),
       "s.txt:1: not a text file: it holds the control character \\x00"},
      {"speed 6\n# a comment \x1b[31m\n",
       "s.txt:2: not a text file: it holds the control character \\x1B"},
      {"speed 6\n\x7f", "s.txt:2: not a text file: it holds the control character \\x7F"},
      {"#" + std::string(5000, 'x'), "s.txt: not a text file: 5001 bytes without a line end"},
  };
  for (const Case& c : cases) {
    SourceReader reader;
    reader.path = "s.txt";
    EXPECT_FALSE(splitSource(c.text, reader));
    EXPECT_EQ(reader.error, c.error);
  }
  // Tabs, CR LF line ends and a long text with line ends are text.
  SourceReader reader;
  reader.path = "s.txt";
  std::string lines = "speed\t6\r\n";
  while (lines.size() < 6000) lines += "# a comment line\r\n";
  EXPECT_TRUE(splitSource(lines, reader)) << reader.error;
  EXPECT_TRUE(splitSource("#" + std::string(4095, 'x'), reader)) << reader.error;
}

bool parseTune(const std::string& text, Tune& tune, std::string& error) {
  SourceReader reader;
  reader.path = "tune.txt";
  const bool ok =
      splitSource(text, reader) && parseTuneSource(reader, ZAV_SOURCE_DIR "/data", tune);
  error = reader.error;
  return ok;
}

TEST(TuneSource, BuildsEveryPartOfATune) {
  const char* text = R"(
speed 4   bpm 140
description
  "A small tune"   # a comment
  ""
  "line three"
end
presets "presets.txt"
instrument 1 "Bell"
  algorithm 4  feedback 2 5  panning left right  detune 3  volume 50  riffspeed 2
  op1  multiplier 2  volume 60  attack 15  decay 4  sustain 9  release 6  sustaining  wave 1
  op2  volume 30  tremolo vibrato scalerate  scalelevel 2
  op3  multiplier 1  volume 40
  op4  multiplier 15  volume 20  wave 7
  riff
    1  C-4 E-4 /D00
    3  /V20 /M03
  end
instrument 2 preset "Bass" "Finger Bass"
  name "Low"
  volume 40
define beat
  C-3@2 . [ G-2 ]x2
end
pattern 0
  1  $beat $beat+2
  9  C-5@1/A05
end
pattern 3
  2 .:63 C-4@1/D00
end
riff R9
  4  C-3@2 /T15
end
order 0 3
order 0 >1
)";
  auto tune = std::make_unique<Tune>();
  std::string error;
  ASSERT_TRUE(parseTune(text, *tune, error)) << error;
  EXPECT_EQ(tune->speed, 4);
  EXPECT_EQ(tune->bpm, 140);
  EXPECT_EQ(std::string(tune->description[0].begin(), tune->description[0].begin() + 13),
            "A small tune ");
  EXPECT_EQ(tune->description[2][9], 'e');
  EXPECT_EQ(tune->description[3][0], ' ');

  const Instrument& bell = tune->instrument(1);
  EXPECT_EQ(bell.nameText(), "Bell");
  EXPECT_EQ(bell.algorithm, 4);
  EXPECT_EQ(bell.feedback[0], 2);
  EXPECT_EQ(bell.feedback[1], 5);
  EXPECT_EQ(bell.panning[0], 2);  // left
  EXPECT_EQ(bell.panning[1], 1);  // right
  EXPECT_EQ(bell.detune, 3);
  EXPECT_EQ(bell.volume, 50);
  EXPECT_EQ(bell.riffSpeed, 2);
  const OperatorSettings expected1{0, 0, 1, 0, 2, 0, 60, 15, 4, 9, 6, 1};
  const OperatorSettings expected2{1, 1, 0, 1, 0, 2, 30, 0, 0, 0, 0, 0};
  EXPECT_TRUE(bell.operators[0] == expected1);
  EXPECT_TRUE(bell.operators[1] == expected2);
  EXPECT_EQ(bell.operators[3].multiplier, 15);
  EXPECT_EQ(bell.operators[3].waveType, 7);
  ASSERT_TRUE(bell.riff);
  EXPECT_EQ(bell.riff->at(1, 0).noteOctave, 0x44);
  EXPECT_EQ(bell.riff->at(2, 0).effect, 13);
  EXPECT_EQ(bell.riff->at(1, 2).effect, 22);  // M on channel 3
  EXPECT_EQ(bell.riff->at(1, 2).param, 3);

  // A preset, renamed and made quieter; the rest as the library has it.
  const Instrument& low = tune->instrument(2);
  EXPECT_EQ(low.nameText(), "Low");
  EXPECT_EQ(low.volume, 40);
  EXPECT_GT(low.operators[0].volume, 0);

  const Pattern& p0 = tune->patterns[0];
  EXPECT_EQ(p0.at(0, 0).noteOctave, 0x2C);
  EXPECT_EQ(p0.at(0, 0).instrument, 2);
  EXPECT_EQ(p0.at(3, 0).noteOctave, 0x27);  // G-2
  EXPECT_EQ(p0.at(4, 0).noteOctave, 0x32);  // C-3 + 2 = D-3
  EXPECT_EQ(p0.at(0, 8).effect, 10);
  EXPECT_EQ(tune->patterns[3].at(63, 1).effect, 13);
  EXPECT_EQ(tune->trackRiff(9).at(1, 3).effect, 29);
  EXPECT_EQ(tune->orderList.length, 4);
  EXPECT_EQ(tune->orderList.entries[3], 0x81);
  // Instruments the source does not define stay cleared, the new tune's instrument 1 included.
  EXPECT_TRUE(isCleared(tune->instrument(3)));
}

TEST(TuneSource, DrumsAndThePercussionSwitch) {
  const char* text = R"(
speed 4  percussion
instrument 1 "Kick"
  algorithm 1  feedback 3  drum bass
  op1  multiplier 1  volume 60  attack 15  decay 6
  op2  multiplier 2  volume 30
instrument 2 "Hat"
  drum hihat
  op1  multiplier 7  volume 50  attack 15  decay 9
pattern 0
  1  C-3@1 . C-3@1
  2  . C-6@2
end
)";
  auto tune = std::make_unique<Tune>();
  std::string error;
  ASSERT_TRUE(parseTune(text, *tune, error)) << error;
  EXPECT_TRUE(tune->percussion);
  EXPECT_EQ(tune->speed, 4);
  EXPECT_EQ(tune->instrument(1).drumKind(), drumBass);
  EXPECT_EQ(tune->instrument(1).algorithm, 1);
  EXPECT_EQ(tune->instrument(1).operators[1].volume, 30);
  EXPECT_EQ(tune->instrument(2).drumKind(), drumHiHat);

  const char* const kinds[] = {"none", "bass", "snare", "tom", "cymbal", "hihat"};
  for (int kind = 0; kind <= drumHiHat; ++kind) {
    const std::string one = std::string("percussion\ninstrument 1 \"D\"\n drum ") + kinds[kind] +
                            "\n op1 volume 40";
    auto single = std::make_unique<Tune>();
    ASSERT_TRUE(parseTune(one, *single, error)) << error;
    EXPECT_EQ(single->instrument(1).drum, kind);
  }
}

TEST(TuneSource, MistakesAreNamedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"speed 32", "tune.txt:1: speed takes a number 1-31"},
      {"bpm 45", "tune.txt:1: bpm takes a number 46-300"},
      {"tempo 5", "tune.txt:1: 'tempo' does not start a statement"},
      {"pattern 100\nend", "tune.txt:1: a pattern is written: pattern 0-99"},
      {"pattern 1\nend\npattern 1\nend", "tune.txt:3: pattern 1 is written twice"},
      {"pattern 1\n 1 C-4", "tune.txt:1: the block has no 'end'"},
      {"pattern 1\n C-4\nend", "tune.txt:2: a channel line starts with the channel's number, 1-9"},
      {"pattern 1\n 1 C-4\n 1 D-4\nend", "tune.txt:3: channel 1 is written twice"},
      {"riff R10\nend", "tune.txt:1: a track riff is written: riff R0 to riff R9"},
      {"pattern 0\n 1 C-4@5\nend", "tune.txt: pattern 0 plays instrument 5, which is not defined"},
      {"order >1 0", "tune.txt:1: the first entry cannot be a jump"},
      {"order 100", "tune.txt:1: an order entry is a pattern 0-99 or a jump >0 to >99"},
      {"instrument 1 \"A\"\n op1 volume 63\ninstrument 1 \"B\"",
       "tune.txt:3: instrument 1 is defined twice"},
      {"instrument 1 \"A\"\n op1 volume 0", "tune.txt:1: no carrier of the instrument is heard"},
      {"instrument 1 \"A\"\n op1 volume 63\n op3 volume 9",
       "tune.txt:3: algorithms 0 and 1 have operators 1 and 2 only"},
      {"instrument 1 \"A\"\n op1 volume 64", "tune.txt:2: volume takes a number 0-63"},
      {"instrument 1 \"A\"\n op1 loud 6", "tune.txt:2: 'loud' is not an operator setting"},
      {"instrument 1 \"A\"\n algorithm 7", "tune.txt:2: algorithm takes a number 0-6"},
      {"instrument 1 \"A\"\n panning up", "tune.txt:2: panning is center, left or right"},
      {"instrument 1 \"A\"\n op1 volume 63\n riff\n 2 C-4\n end",
       "tune.txt:4: channels 2-9 of an instrument riff take effects only"},
      {"instrument 1 \"A name of twenty-five chars\"", "tune.txt:1: a name has 1-24 characters"},
      {"instrument 1 preset \"Bass\" \"Finger Bass\"",
       "tune.txt:1: a preset needs the presets statement before it"},
      {"presets \"presets.txt\"\ninstrument 1 preset \"Bass\" \"Tuba\"",
       "tune.txt:2: no preset \"Tuba\" in \"Bass\""},
      {"presets \"missing.txt\"", "tune.txt:1: the presets do not read:"},
      {"description\n \"x\"", "tune.txt:1: the description has no 'end'"},
      {"define a\n C-4\nend\ndefine a\n D-4\nend", "tune.txt:4: the sequence 'a' is defined twice"},
      {"define a\n $a\nend", "tune.txt:2: no sequence is defined as 'a'"},
      {"speed \"6", "tune.txt:1: a quote is not closed"},
      {"speed 6 loud", "tune.txt:1: 'loud' is not speed, bpm, slowtimer or percussion"},
      {"percussion\ninstrument 1 \"A\"\n drum gong",
       "tune.txt:3: drum is none, bass, snare, tom, cymbal or hihat"},
      {"percussion\ninstrument 1 \"A\"\n drum snare  algorithm 4\n op1 volume 40",
       "tune.txt:2: a drum has algorithm 0 or 1"},
      {"percussion\ninstrument 1 \"A\"\n drum tom\n op1 volume 40\n op2 volume 9",
       "tune.txt:5: the tom plays operator 1 only"},
      {"instrument 1 \"A\"\n drum snare\n op1 volume 40",
       "tune.txt:1: instrument 1 is a drum: the tune needs percussion"},
      {"percussion\ninstrument 1 \"A\"\n drum snare\n op1 volume 0",
       "tune.txt:2: no carrier of the instrument is heard"},
  };
  for (const Case& c : cases) {
    auto tune = std::make_unique<Tune>();
    std::string error;
    EXPECT_FALSE(parseTune(c.text, *tune, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n gave: " << error;
  }
}

TEST(PresetSource, CategoriesHoldNamedInstruments) {
  const char* text = R"(
category "Keys"
instrument "Organ"
  algorithm 1
  op1 volume 50 sustaining sustain 15
  op2 multiplier 2 volume 40 sustaining sustain 15
category "Bass"
instrument "Organ"
  op1 volume 60
)";
  SourceReader reader;
  reader.path = "p";
  PresetLibrary library;
  ASSERT_TRUE(splitSource(text, reader) && parsePresetSource(reader, library)) << reader.error;
  ASSERT_EQ(library.presets.size(), 2u);
  const Instrument* organ = findPreset(library, "Keys", "Organ");
  ASSERT_TRUE(organ);
  EXPECT_EQ(organ->algorithm, 1);
  EXPECT_EQ(organ->operators[1].multiplier, 2);
  Bank bank;
  std::string error;
  ASSERT_TRUE(buildPresetBank(library, bank, error)) << error;
  ASSERT_EQ(validateBank(bank).categoryCount, 2);
  EXPECT_EQ(categoryName(bank, findCategory(bank, 0)),
            "Bass");  // kept sorted, as the librarian does

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"instrument \"A\"", "p:1: an instrument needs a category before it"},
      {"category \"K\"\ninstrument \"A\"\n op1 volume 9\ninstrument \"A\"",
       "p:4: \"A\" is in \"K\" already"},
      {"category \"\"", "p:1: a category is written: category \"Name\" (1-24 characters)"},
      {"category Keys", "p:1: a category is written: category \"Name\" (1-24 characters)"},
      {"pattern 0", "p:1: expected category, instrument or define, not 'pattern'"},
  };
  for (const Case& c : cases) {
    SourceReader bad;
    bad.path = "p";
    PresetLibrary none;
    EXPECT_FALSE(splitSource(c.text, bad) && parsePresetSource(bad, none)) << c.text;
    EXPECT_EQ(bad.error.rfind(c.error, 0), 0u) << c.text << "\n gave: " << bad.error;
  }
}

}  // namespace
