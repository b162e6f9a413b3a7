// Tunes in text: the source form of the demo tunes, which zavtool make-tune turns into a tune
// file. Statements, each starting a line:
//
//   presets "../data/presets.txt"        the preset library that "instrument N preset" takes from
//   speed 6   bpm 125   slowtimer
//   description                          up to 22 lines of text in quotes, then end
//     "A demo tune"
//   end
//   instrument 1 "Bass"                  then the instrument lines of tool/instrumentText.h
//   instrument 2 preset "Lead" "Square Lead"   a preset, then optional lines that change it
//   define NAME ... end                  a named sequence of items (tool/gridText.h)
//   pattern 0 ... end                    channel lines: "1 C-4@1 . . ." up to "9 ..."
//   riff R0 ... end                      a track riff, in channel lines too
//   order 0 1 2 >1                       the order list; >1 is a jump marker to entry 1
#pragma once

#include <string>

#include "tool/sourceText.h"
#include "tune/tune.h"

// directory is where "presets" paths are taken from (the source's own folder).
bool parseTuneSource(SourceReader& reader, const std::string& directory, Tune& result);
// Reads and parses the file; false with "path:line: message" in error.
bool readTuneSource(const std::string& path, Tune& result, std::string& error);
