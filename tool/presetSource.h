// The preset library's source: categories of named FM instruments in text, and the instrument
// bank built from them.
//
//   category "Bass"
//   instrument "Finger Bass"
//     algorithm 0  feedback 5
//     op1  multiplier 1  volume 63  attack 15  decay 4  sustain 10  release 6  sustaining
//     op2  ...
//
// The instrument lines are those of tool/instrumentText.h; "define NAME ... end" names a
// sequence for instrument riffs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "librarian/bank.h"
#include "tool/sourceText.h"
#include "tune/tune.h"

struct Preset {
  std::string category;
  Instrument instrument;
};

struct PresetLibrary {
  std::vector<Preset> presets;  // in the order of the source
};

bool parsePresetSource(SourceReader& reader, PresetLibrary& library);
// Reads and parses the file; false with "path:line: message" in error.
bool readPresetLibrary(const std::string& path, PresetLibrary& library, std::string& error);
// The bank of every preset in its category, sorted as the librarian keeps banks. False with the
// reason when the bank would pass its 65535 bytes.
bool buildPresetBank(const PresetLibrary& library, Bank& result, std::string& error);
const Instrument* findPreset(const PresetLibrary& library, std::string_view category,
                             std::string_view name);
