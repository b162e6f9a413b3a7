// Instrument files: the own form (magic, then the packed instrument, nothing after it) and the
// 12-byte HSC-Tracker form, whose 11-byte register image the legacy tune form shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tune/fileMessages.h"
#include "tune/tune.h"

inline constexpr std::string_view instrumentMagic = "ZAV INST V10";
constexpr size_t hscInstrumentFileBytes = 12;
constexpr size_t hscImageBytes = 11;
// A loader reads no more of an instrument file than this.
constexpr size_t instrumentFileLimit = 65535;

// One operator as the five registers of an OPL chip hold it; every instrument file that stores
// registers is read through this, so the same registers give the same operator whatever the file.
// 0x20  x------- tremolo  -x------ vibrato  --x----- sustaining  ---x---- scale rate
//       ----xxxx multiplier
// 0x40  xx------ scale level  --xxxxxx 63 - volume
// 0x60  xxxx---- attack  ----xxxx decay
// 0x80  xxxx---- 15 - sustain  ----xxxx release
// 0xE0  -----xxx wave type (the bits above it are not the chip's and are dropped)
struct OperatorRegisters {
  uint8_t characteristic = 0;  // 0x20
  uint8_t level = 0;           // 0x40
  uint8_t attackDecay = 0;     // 0x60
  uint8_t sustainRelease = 0;  // 0x80
  uint8_t wave = 0;            // 0xE0
};
OperatorSettings operatorFromRegisters(const OperatorRegisters& registers);

// A two-operator voice: the carrier (heard) and the modulator, and its 0xC0 register:
// 0xC0  ----xxx- feedback of the modulator  -------x connection: 0 modulator into carrier,
//       1 both heard (the output bits above are left to the instrument's panning)
struct VoiceRegisters {
  OperatorRegisters carrier, modulator;
  uint8_t feedbackConnection = 0;
};
inline uint8_t voiceConnection(const VoiceRegisters& voice) {
  return voice.feedbackConnection & 1;
}
// Operator pair 0 (operators 0 and 1) or pair 1 (operators 2 and 3) and its feedback take the
// voice; the carrier is the pair's first operator. The algorithm is the caller's.
void setVoice(Instrument& instrument, int pair, const VoiceRegisters& voice);

// HSC-Tracker image, operators 0 and 1 (first byte of each pair is operator 0):
// 0, 1  x------- tremolo  -x------ vibrato  --x----- sustaining  ---x---- scale rate
//       ----xxxx multiplier
// 2, 3  xx------ scale level  --xxxxxx 63 - volume
// 4, 5  xxxx---- attack  ----xxxx decay
// 6, 7  xxxx---- 15 - sustain  ----xxxx release
// 8     feedback[0] * 2 + algorithm (0 or 1)
// 9, 10 wave type
// Operators 2 and 3, the panning, the MIDI fields and the name characters keep their values.
void convertHscInstrument(const uint8_t image[hscImageBytes], Instrument& instrument);
// The image of operators 0 and 1, feedback[0] and bit 0 of the algorithm.
void makeHscImage(const Instrument& instrument, uint8_t image[hscImageBytes]);

// Loads the first bytes of a file (up to instrumentFileLimit) into target. A failure leaves
// target exactly as it was.
FileResult readInstrumentImage(const uint8_t* data, size_t size, Instrument& target);
std::vector<uint8_t> writeInstrumentImage(const Instrument& source);

FileResult loadInstrumentFile(const std::string& path, Instrument& target);
// Written beside the target and renamed over it when complete.
FileResult saveInstrumentFile(const std::string& path, const Instrument& source);
