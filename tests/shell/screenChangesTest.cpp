// Which cells a presentation draws again, and the pixels that show them.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "app/screenChanges.h"

void PrintTo(const CellRect& r, std::ostream* out) {
  *out << "columns " << r.column0 << "-" << r.column1 << " rows " << r.row0 << "-" << r.row1;
}

namespace {

using Rects = std::vector<CellRect>;

Rects one(int x, int y) { return Rects{CellRect{x, y, x, y}}; }

class ScreenChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < screenCells; ++i) screen.cells[i] = makeCell('.', 0x07);
    rememberShown(shown, screen, true, {});
  }
  std::vector<CellRect> changes(bool blinkOn = true, CursorLook cursor = {}) {
    return findChangedCells(shown, screen, blinkOn, cursor);
  }

  ShownPicture shown;
  TextScreen screen;
};

TEST_F(ScreenChanges, NothingShownYetMeansTheWholeScreen) {
  ShownPicture fresh;
  EXPECT_EQ(findChangedCells(fresh, screen, true, {}), Rects{wholeScreen});
}

TEST_F(ScreenChanges, AnUnchangedScreenInTheSamePhasesNeedsNothing) {
  EXPECT_TRUE(changes().empty());
}

TEST_F(ScreenChanges, BlinkPhaseMattersOnlyWhereCellsBlink) {
  EXPECT_TRUE(changes(false).empty());
  screen.at(3, 5) = makeCell('B', 0x8C);
  screen.at(70, 45) = makeCell('C', 0xCF);
  rememberShown(shown, screen, true, {});
  EXPECT_TRUE(changes(true).empty());
  // Far apart: two small areas, not one across the screen.
  EXPECT_EQ(changes(false), (Rects{{3, 5, 3, 5}, {70, 45, 70, 45}}));
}

TEST_F(ScreenChanges, TheCursorCountsOnlyWhereItIsSeen) {
  CursorLook hidden = cursorLook(true, 0, hiddenCursorRow, false);
  EXPECT_FALSE(hidden.shown);
  EXPECT_TRUE(changes(true, hidden).empty());
  EXPECT_TRUE(changes(true, cursorLook(false, 10, 20, false)).empty());
  EXPECT_TRUE(changes(true, cursorLook(true, 80, 20, false)).empty());

  CursorLook at1020 = cursorLook(true, 10, 20, false);
  EXPECT_EQ(changes(true, at1020), one(10, 20));
  rememberShown(shown, screen, true, at1020);
  EXPECT_TRUE(changes(true, at1020).empty());
  // Its hidden phase, its shape and its moves redraw the cells it leaves and covers.
  EXPECT_EQ(changes(true, cursorLook(false, 10, 20, false)), one(10, 20));
  EXPECT_EQ(changes(true, cursorLook(true, 10, 20, true)), one(10, 20));
  EXPECT_EQ(changes(true, cursorLook(true, 60, 40, false)),
            (Rects{{10, 20, 10, 20}, {60, 40, 60, 40}}));
}

TEST_F(ScreenChanges, ChangedCellsCloseTogetherAreOneArea) {
  struct Case {
    Rects filled;  // the blocks of cells that change
    Rects expected;
  };
  const Case cases[] = {
      {{{5, 5, 5, 5}}, {{5, 5, 5, 5}}},
      {{{0, 0, 0, 0}, {79, 49, 79, 49}}, {{0, 0, 0, 0}, {79, 49, 79, 49}}},
      // One cell between them, across or down: joined.
      {{{5, 5, 5, 5}, {7, 6, 7, 6}}, {{5, 5, 7, 6}}},
      {{{5, 5, 5, 5}, {5, 7, 5, 7}}, {{5, 5, 5, 7}}},
      // Two cells between them: apart.
      {{{5, 5, 5, 5}, {8, 6, 8, 6}}, {{5, 5, 5, 5}, {8, 6, 8, 6}}},
      {{{5, 5, 5, 5}, {5, 8, 5, 8}}, {{5, 5, 5, 5}, {5, 8, 5, 8}}},
      // Within a row the span from the first to the last change is drawn.
      {{{5, 5, 5, 5}, {60, 5, 60, 5}}, {{5, 5, 60, 5}}},
      // A scrolled track area, and a line of it: one block each.
      {{{0, 26, 79, 48}}, {{0, 26, 79, 48}}},
      {{{0, 26, 79, 48}, {10, 10, 12, 10}}, {{10, 10, 12, 10}, {0, 26, 79, 48}}},
  };
  for (const Case& c : cases) {
    TextScreen changed = screen;
    for (const CellRect& block : c.filled) {
      for (int y = block.row0; y <= block.row1; ++y) {
        for (int x = block.column0; x <= block.column1; ++x) changed.at(x, y) = makeCell('#', 0x0E);
      }
    }
    EXPECT_EQ(findChangedCells(shown, changed, true, {}), c.expected)
        << c.filled[0].column0 << "," << c.filled[0].row0;
  }
}

// Every pixel whose centre lies in a cell belongs to that cell's pixels, at window sizes that
// do and do not divide evenly; the reach grows the area by that many emulated pixels.
TEST(PicturePixels, CoverTheCellsAndTheirReach) {
  const int sizes[][2] = {{640, 400}, {1152, 720}, {960, 599}, {1300, 812}, {2560, 1600}};
  const CellRect cells[] = {{0, 0, 0, 0}, {79, 49, 79, 49}, {10, 26, 70, 48}, {41, 3, 41, 3}};
  for (auto [width, height] : sizes) {
    EXPECT_EQ(picturePixels(wholeScreen, width, height, 5, 4), (PixelRect{0, 0, width, height}));
    for (const CellRect& cell : cells) {
      for (int reach : {0, 5}) {
        PixelRect pixels = picturePixels(cell, width, height, reach, reach);
        // Pixel centres in emulated pixels; rows counted from the top.
        double left = (cell.column0 * 8 - reach) * width / 640.0;
        double right = ((cell.column1 + 1) * 8 + reach) * width / 640.0;
        double top = (cell.row0 * 8 - reach) * height / 400.0;
        double bottom = ((cell.row1 + 1) * 8 + reach) * height / 400.0;
        for (int x = 0; x < width; ++x) {
          bool inside = x + 0.5 >= left && x + 0.5 < right;
          if (inside) {
            EXPECT_TRUE(x >= pixels.x0 && x < pixels.x1) << width << " x " << x;
          }
        }
        for (int y = 0; y < height; ++y) {
          int fromTop = height - 1 - y;
          bool inside = fromTop + 0.5 >= top && fromTop + 0.5 < bottom;
          if (inside) {
            EXPECT_TRUE(y >= pixels.y0 && y < pixels.y1) << height << " y " << y;
          }
        }
        EXPECT_GE(pixels.x0, 0);
        EXPECT_LE(pixels.x1, width);
        EXPECT_GE(pixels.y0, 0);
        EXPECT_LE(pixels.y1, height);
        // Not much more than asked: the rounding adds at most two pixels a side.
        EXPECT_LE(pixels.x1 - pixels.x0, right - left + 4);
      }
    }
  }
}

}  // namespace
