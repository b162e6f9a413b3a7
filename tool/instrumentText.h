// FM instruments in text, as the preset library and the demo tunes write them:
//
//   algorithm 0   feedback 5   panning center   volume 64   detune 0   riffspeed 6
//   op1  multiplier 1  volume 63  attack 15  decay 4  sustain 10  release 6  wave 0  sustaining
//   op2  multiplier 1  volume 40  attack 15  decay 3  sustain 8  release 5  scalelevel 1
//   riff
//     1  C-4 . G-4 . /D00
//   end
//
// Operators 1-4 are the instrument editor's (operator 1 is always a carrier). Operator fields not
// written are 0; the flags tremolo, vibrato, sustaining and scalerate are on when named. volume
// and sustain are bigger-is-louder, as the editor shows them. feedback and panning take one value
// for both operator pairs or two (pair 1-2, pair 3-4); panning is center, left or right.
// "drum bass" (snare, tom, cymbal, hihat; none) makes the instrument a percussion-mode drum: it
// needs algorithm 0 or 1, and only the bass drum takes an op2 line.
#pragma once

#include <string_view>

#include "tool/gridText.h"
#include "tool/sourceText.h"
#include "tune/tune.h"

// Whether a line starts with one of the instrument's keywords.
bool isInstrumentLine(const SourceLine& line);
// Reads the instrument's lines from the reader's line on, as long as they start with one of its
// keywords, over what the instrument holds already. Checks at the end that operators 3 and 4
// are written only for algorithms 2-6, that a drum is a two-operator instrument whose lines it
// hears, and that a carrier is heard.
bool parseInstrumentBody(SourceReader& reader, const SequenceMacros& macros, Instrument& instrument,
                         int headerLine);
// 1-24 printable ASCII characters; false with the reason in why.
bool setInstrumentName(Instrument& instrument, std::string_view name, std::string& why);
