// The software rasteriser's pixels, the font's fixed glyphs and the joins of its box drawing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/font.h"
#include "app/rasteriser.h"

namespace {

uint32_t pixel(const std::vector<uint8_t>& picture, int x, int y) {
  const uint8_t* p = &picture[(y * pictureWidth + x) * 4];
  EXPECT_EQ(p[3], 255);
  return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

class Rasteriser : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fill(std::begin(cache), std::end(cache), ScreenCell{0});
    // A colour the rasteriser never paints, to see which cells were drawn.
    for (size_t i = 0; i < picture.size(); i += 4) {
      picture[i] = 1;
      picture[i + 1] = 2;
      picture[i + 2] = 3;
      picture[i + 3] = 255;
    }
  }
  void draw(const RasterFrame& frame) {
    rasteriseScreen(picture.data(), pictureWidth * 4, screen, cache, frame);
  }
  bool untouched(int column, int row) { return pixel(picture, column * 8, row * 8) == 0x010203; }

  TextScreen screen;
  ScreenCell cache[screenCells];
  std::vector<uint8_t> picture = std::vector<uint8_t>(pictureWidth * pictureHeight * 4);
};

TEST_F(Rasteriser, DrawsGlyphInForegroundOnBackground) {
  screen.at(3, 2) = makeCell('A', 0x1F);
  draw({});
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint32_t expected = glyphPixel('A', x, y) ? 0xFFFFFF : 0x0000AA;
      EXPECT_EQ(pixel(picture, 24 + x, 16 + y), expected) << x << "," << y;
    }
  }
  EXPECT_TRUE(untouched(4, 2)) << "cells equal to the cache are not drawn";
}

TEST_F(Rasteriser, BlinkingTextShowsOnlyItsBackgroundInTheOffPhase) {
  screen.at(0, 0) = makeCell(0xDB, 0x8F);
  screen.at(1, 0) = makeCell(0xDB, 0x0F);
  draw({true, true});
  EXPECT_EQ(pixel(picture, 0, 0), 0xFFFFFFu);
  draw({false, true});
  EXPECT_EQ(pixel(picture, 0, 0), 0x000000u) << "blink bit hides the foreground";
  EXPECT_EQ(pixel(picture, 8, 0), 0xFFFFFFu);
  draw({true, false});
  EXPECT_EQ(pixel(picture, 0, 0), 0xFFFFFFu) << "redrawn when the phase flips back";
  // The background of a blinking attribute is bits 4-6 only.
  screen.at(2, 0) = makeCell(' ', 0xC0);
  draw({true, true});
  EXPECT_EQ(pixel(picture, 16, 0), 0xAA0000u);
}

TEST_F(Rasteriser, OnlyChangedAndBlinkingCellsAreRedrawn) {
  screen.at(0, 0) = makeCell('x', 0x07);
  screen.at(1, 0) = makeCell('y', 0x87);
  draw({true, true});
  SetUp();  // repaint the marker colour, keep the screen
  for (int i = 0; i < screenCells; ++i) cache[i] = screen.cells[i];
  draw({false, true});
  EXPECT_TRUE(untouched(0, 0));
  EXPECT_FALSE(untouched(1, 0)) << "the blinking cell follows the phase";
  screen.at(0, 0) = makeCell('z', 0x07);
  draw({false, false});
  EXPECT_FALSE(untouched(0, 0));
}

TEST_F(Rasteriser, CursorShapes) {
  screen.at(5, 5) = makeCell(' ', 0x10);
  draw({true, true, true, 5, 5, false});
  for (int y = 0; y < 8; ++y) EXPECT_EQ(pixel(picture, 43, 40 + y), 0xFFFFFFu) << "block row " << y;
  EXPECT_EQ(cache[5 * 80 + 5], 0) << "drawn again next time";
  draw({true, true, true, 5, 5, true});
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(pixel(picture, 43, 40 + y), y >= 5 ? 0xFFFFFFu : 0x0000AAu) << "underline row " << y;
  }
  draw({true, true, false, 5, 5, true});
  EXPECT_EQ(pixel(picture, 43, 47), 0x0000AAu) << "the cursor's off phase";
}

TEST_F(Rasteriser, HiddenCursorPaintsNothing) {
  // The screen equals the cache, so only a cursor could paint anything.
  for (auto [x, y] : {std::pair<uint8_t, uint8_t>{0, 127}, {0, 50}, {80, 0}}) {
    SetUp();
    draw({true, true, true, x, y, false});
    for (int i = 0; i < screenCells; ++i) ASSERT_TRUE(untouched(i % 80, i / 80)) << int(x) << "," << int(y);
  }
}

TEST(Font, FixedGlyphs) {
  EXPECT_EQ(fontGlyphs['A'], (Glyph{0x7C, 0xE6, 0xFE, 0xE6, 0xE6, 0xE6, 0xE6, 0x00}));
  EXPECT_EQ(fontGlyphs['a'], (Glyph{0x00, 0x00, 0x7E, 0xE6, 0xE6, 0xE6, 0x7E, 0x00}));
  EXPECT_EQ(fontGlyphs[0xDB], (Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(fontGlyphs[0xB0], (Glyph{0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}));
  EXPECT_EQ(fontGlyphs[1], (Glyph{0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}));
  EXPECT_EQ(fontGlyphs[' '], Glyph{});
  for (int c = 0x21; c < 0x7F; ++c) EXPECT_NE(fontGlyphs[c], Glyph{}) << "glyph " << c;
  for (int c = 0x80; c < 0xFF; ++c) EXPECT_NE(fontGlyphs[c], Glyph{}) << "glyph " << c;
}

// The pixels a line of each kind leaves on a cell's edge: none, the single line's two middle
// pixels, the double line's pixels 2 and 5.
uint8_t edgeProfile(int kind) { return kind == 0 ? 0x00 : kind == 1 ? 0x18 : 0x24; }

TEST(Font, BoxDrawingJoinsItsNeighbours) {
  for (const BoxGlyph& box : boxGlyphs) {
    const Glyph& g = fontGlyphs[box.code];
    uint8_t left = 0, right = 0;
    for (int y = 0; y < 8; ++y) {
      left = static_cast<uint8_t>(left | (g[y] >> 7 & 1) << (7 - y));
      right = static_cast<uint8_t>(right | (g[y] & 1) << (7 - y));
    }
    EXPECT_EQ(g[0], edgeProfile(box.up)) << std::hex << int(box.code) << " top edge";
    EXPECT_EQ(g[7], edgeProfile(box.down)) << std::hex << int(box.code) << " bottom edge";
    EXPECT_EQ(left, edgeProfile(box.left)) << std::hex << int(box.code) << " left edge";
    EXPECT_EQ(right, edgeProfile(box.right)) << std::hex << int(box.code) << " right edge";
  }
}

TEST(Font, HalfBlocksComplementEachOther) {
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(fontGlyphs[0xDC][y] ^ fontGlyphs[0xDF][y], 0xFF);
    EXPECT_EQ(fontGlyphs[0xDD][y] ^ fontGlyphs[0xDE][y], 0xFF);
    EXPECT_EQ(fontGlyphs[0xB0][y] ^ fontGlyphs[0xB2][y], 0xFF);
  }
}

}  // namespace
