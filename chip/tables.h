// The chip's fixed tables: waveform and exponent curves, key scaling, envelope step patterns and
// the register-to-slot maps.
#pragma once

#include <array>
#include <cstdint>

extern const uint16_t logSineTable[256];
extern const uint16_t expTable[256];
// expTable with the implicit 1024 added: the mantissa of 2^-x for the low byte of an attenuation.
using MantissaTable = std::array<uint16_t, 256>;
extern const MantissaTable mantissaTable;

// Every waveform over one period of phase index (ten bits): the log attenuation in bits 0-14 and
// the sign in bit 15, so the operator step reads its waveform with one load.
inline constexpr uint16_t waveformNegative = 0x8000;
using WaveformTable = std::array<std::array<uint16_t, 1024>, 8>;
extern const WaveformTable waveformTable;

// A log attenuation m (256 steps per factor of two) as a linear magnitude:
// ((expTable[m & 0xFF] + 1024) >> (m >> 8)) * 2. From 11 * 256 on the shift leaves nothing, so
// the table stops there with one silent entry that every larger attenuation reads.
inline constexpr int linearTableSilent = 11 * 256;
using LinearTable = std::array<uint16_t, linearTableSilent + 1>;
extern const LinearTable linearTable;

// The block renderer's form of the two tables above: a waveform entry is an index into the signed
// linear table, the log attenuation plus signedLinearHalf on the negative half, and the signed
// linear table holds each sample with its sign, padded so that an attenuation of up to
// linearTableSilent can be added to any waveform entry without a clamp. Each table has a spare
// entry at its end, so that a 32-bit load at any index stays inside.
inline constexpr int largestWaveformAttenuation = 511 << 3;  // the sawtooth's far end
inline constexpr int signedLinearHalf = 6912;
static_assert(signedLinearHalf > largestWaveformAttenuation + linearTableSilent);
// Row 8 is all zeros: with the attenuation at linearTableSilent it plays an operator that is off.
inline constexpr int silentWaveformRow = 8;
using WaveformIndexTable = std::array<uint16_t, 9 * 1024 + 1>;
extern const WaveformIndexTable waveformIndexTable;
using SignedLinearTable = std::array<int16_t, 2 * signedLinearHalf + 1>;
extern const SignedLinearTable signedLinearTable;

// Indexed by (block << 4) | (frequencyNumber >> 6); in envelope steps before the key scale shift.
using KeyScaleTable = std::array<uint16_t, 128>;
extern const KeyScaleTable keyScaleTable;

// Right shifts of an envelope step, one row per low two bits of the effective rate.
extern const uint16_t envelopePatterns[4][8];

extern const int8_t operatorSlotTable[32];
extern const uint8_t channelSlotTable[18];
extern const uint16_t multiplierTable[16];
