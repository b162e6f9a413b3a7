// Instrument files: the own form (magic, then the packed instrument, nothing after it; a drum
// instrument with a magic of its own and its drum kind) and the 12-byte HSC-Tracker form, whose
// 11-byte register image the legacy tune form shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tune/fileMessages.h"
#include "tune/tune.h"

inline constexpr std::string_view instrumentMagic = "ZAV INST V10";
// A drum instrument: the magic, its drum kind (1-5) in one byte, then the packed instrument. Only
// drums are written so, so that readers from before percussion refuse them rather than load a
// melodic voice; every other instrument keeps the form above, byte for byte.
inline constexpr std::string_view drumInstrumentMagic = "ZAV INST V11";
constexpr size_t hscInstrumentFileBytes = 12;
constexpr size_t hscImageBytes = 11;
// A loader reads no more of an instrument file than this.
constexpr size_t instrumentFileLimit = 65535;

// HSC-Tracker image, operators 0 and 1 (first byte of each pair is operator 0):
// 0, 1  x------- tremolo  -x------ vibrato  --x----- sustaining  ---x---- scale rate
//       ----xxxx multiplier
// 2, 3  xx------ scale level  --xxxxxx 63 - volume
// 4, 5  xxxx---- attack  ----xxxx decay
// 6, 7  xxxx---- 15 - sustain  ----xxxx release
// 8     feedback[0] * 2 + algorithm (0 or 1)
// 9, 10 wave type
// Every byte is kept whole, bits the chip ignores included (unlike the other programs' register
// mapping in foreignInstruments.h).
// Operators 2 and 3, the panning, the MIDI fields and the name characters keep their values; a
// drum becomes a melodic voice.
void convertHscInstrument(const uint8_t image[hscImageBytes], Instrument& instrument);
// The image of operators 0 and 1, feedback[0] and bit 0 of the algorithm.
void makeHscImage(const Instrument& instrument, uint8_t image[hscImageBytes]);

// Loads the first bytes of a file (up to instrumentFileLimit) into target. A failure leaves
// target exactly as it was.
FileResult readInstrumentImage(const uint8_t* data, size_t size, Instrument& target);
std::vector<uint8_t> writeInstrumentImage(const Instrument& source);

// Written beside the target and renamed over it when complete.
FileResult saveInstrumentFile(const std::string& path, const Instrument& source);
