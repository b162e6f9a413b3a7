// The canonical 44-byte RIFF WAVE header of a 16-bit stereo PCM file.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint32_t wavHeaderSize = 44;
inline constexpr uint32_t wavBytesPerFrame = 4;
// The largest data size whose RIFF size (data + 36) still fits the 32-bit field.
inline constexpr uint32_t wavMaxDataBytes =
    0xFFFFFFFFu - 36u - (0xFFFFFFFFu - 36u) % wavBytesPerFrame;

std::array<uint8_t, wavHeaderSize> makeWavHeader(uint32_t framesPerSecond, uint32_t dataBytes);
