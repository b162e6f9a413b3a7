// The chip's fixed tables: waveform and exponent curves, key scaling, envelope step patterns and
// the register-to-slot maps.
#pragma once

#include <array>
#include <cstdint>

extern const uint16_t logSineTable[256];
extern const uint16_t expTable[256];

// Indexed by (block << 4) | (frequencyNumber >> 6); in envelope steps before the key scale shift.
using KeyScaleTable = std::array<uint16_t, 128>;
extern const KeyScaleTable keyScaleTable;

// Right shifts of an envelope step, one row per low two bits of the effective rate.
extern const uint16_t envelopePatterns[4][8];

extern const int8_t operatorSlotTable[32];
extern const uint8_t channelSlotTable[18];
extern const uint16_t multiplierTable[16];
