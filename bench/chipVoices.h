// The chip benchmarks' register traffic: an audible voice on every operator and notes keyed on
// the channels. Only register writes, so that bench/chipCompare.py can build it against an older
// chip too.
#pragma once

#include <cstdint>

#include "chip/fmChip.h"

inline void writeBoth(FmChip& chip, int bank, int reg, int value) {
  chip.writeRegister(static_cast<uint16_t>(bank * 0x100 + reg), static_cast<uint8_t>(value));
}

// An audible voice on every operator, with feedback, vibrato and tremolo on all, varied waveforms
// and notes in several octaves, so that no path of the operator step is skipped.
inline void programVoices(FmChip& chip) {
  chip.writeRegister(0x105, 1);
  chip.writeRegister(0xBD, 0xC0);
  for (int bank = 0; bank < 2; ++bank) {
    for (int offset = 0; offset < 0x16; ++offset) {
      if ((offset & 7) > 5) continue;
      writeBoth(chip, bank, 0x20 + offset, 0xE0 | (offset % 4 + 1));
      writeBoth(chip, bank, 0x40 + offset, offset % 3 == 0 ? 0x10 : 0x00);
      writeBoth(chip, bank, 0x60 + offset, 0xC4);
      writeBoth(chip, bank, 0x80 + offset, 0x35);
      writeBoth(chip, bank, 0xE0 + offset, offset % 8);
    }
  }
}

// The connection, frequency and key of channels firstChannel to lastChannel (0-17), key on or off.
inline void keyChannels(FmChip& chip, int firstChannel, int lastChannel, bool on = true) {
  for (int n = firstChannel; n <= lastChannel; ++n) {
    const int bank = n / 9;
    const int k = n % 9;
    writeBoth(chip, bank, 0xC0 + k, 0x30 | ((n % 7 + 1) << 1) | (n & 1));
    writeBoth(chip, bank, 0xA0 + k, 0x40 + 17 * n);
    writeBoth(chip, bank, 0xB0 + k, (on ? 0x20 : 0) | ((2 + n % 5) << 2) | 1);
  }
}
