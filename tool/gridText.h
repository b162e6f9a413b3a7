// Grids in text: one channel as a sequence of items, a line each, written as the tracker shows
// them, and blocks of channel lines that fill a pattern, a track riff or an instrument riff.
//
// Item tokens:   C-4  C#4  OFF          a note (the octave digit as the tracker shows it) or key
// off
//                C-4@3                  ... with instrument 3 (decimal)
//                C-4@3/A05  /C40        ... with an effect and its two digits; or an effect alone
//                .                      an empty line
//                C-4:4  .:8             any item followed by empty lines, 4 (or 8) lines in all
// Structure:     |                      a bar line, for the reader only
//                [ ... ]x4              the items between the brackets four times
//                $name  $name+5         a defined sequence, optionally transposed by semitones
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tool/sourceText.h"
#include "tune/tune.h"

// The stored noteOctave of "C#4" (note 1, octave 4), "C-4" (note 12, octave 3: a C shows the
// octave above its own), "OFF". False for anything else, C-0 and C#8 included.
bool parseNote(std::string_view text, uint8_t& noteOctave);
// The tracker's way of showing a note: "C-4", "C#4", "OFF"; "---" for none.
std::string noteText(uint8_t noteOctave);
// Semitones counted from C#0 = 1 up to C-8 = 96, for a note 1-12; 0 otherwise.
int semitoneOf(uint8_t noteOctave);

struct SequenceToken {
  SourceToken token;
  int line = 0;
};
using SequenceMacros = std::map<std::string, std::vector<SequenceToken>, std::less<>>;

// Expands tokens into items, one per grid line; false (with the message in reader) for a bad
// token, an unknown sequence name or more than 64 lines.
bool expandSequence(const std::vector<SequenceToken>& tokens, const SequenceMacros& macros,
                    std::vector<PatternItem>& items, SourceReader& reader);

// Reads "define NAME", its item lines and "end" from the reader's line on.
bool parseMacro(SourceReader& reader, SequenceMacros& macros);

// Channels 2-9 of an instrument riff carry effects only, as the tracker edits them.
enum class GridKind { pattern, trackRiff, instrumentRiff };
// Reads channel lines up to "end" (the header line was taken by the caller) into grid: a line
// starting with a channel number 1-9 starts that channel, the lines after it continue it.
bool parseGridBlock(SourceReader& reader, const SequenceMacros& macros, GridKind kind, Grid& grid);
