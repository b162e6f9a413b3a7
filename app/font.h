// The program's own bold 8 x 8 font in code page 437 layout.
#pragma once

#include <array>
#include <cstdint>

// 256 glyphs of 8 bytes: byte n is pixel row n (top row first), bit 7 the leftmost pixel.
using Glyph = std::array<uint8_t, 8>;
extern const std::array<Glyph, 256> fontGlyphs;

inline bool glyphPixel(uint8_t character, int x, int y) {
  return (fontGlyphs[character][y] >> (7 - x) & 1) != 0;
}
