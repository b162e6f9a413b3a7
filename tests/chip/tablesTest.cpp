// The chip's fixed tables against their defining formulas and the values the chip is known by.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chip/tables.h"

namespace {
TEST(ChipTables, LogSineFollowsItsFormula) {
  for (int i = 0; i < 256; ++i) {
    const long double exact = -std::log2(std::sin((i + 0.5L) * 3.14159265358979323846264338L / 512)) * 256;
    EXPECT_EQ(logSineTable[i], static_cast<uint16_t>(std::llround(exact))) << "entry " << i;
  }
  const std::vector<uint16_t> start = {2137, 1731, 1543, 1419, 1326, 1252};
  for (size_t i = 0; i < start.size(); ++i) EXPECT_EQ(logSineTable[i], start[i]);
  for (int i = 248; i < 256; ++i) EXPECT_EQ(logSineTable[i], 0) << "entry " << i;
  EXPECT_NE(logSineTable[247], 0);
}

TEST(ChipTables, ExpFollowsItsFormula) {
  for (int i = 0; i < 256; ++i) {
    const long double exact = 1024 * std::pow(2.0L, (255 - i) / 256.0L);
    EXPECT_EQ(expTable[i], static_cast<uint16_t>(std::llround(exact) - 1024)) << "entry " << i;
  }
  const std::vector<uint16_t> start = {1018, 1013, 1007, 1002, 996};
  for (size_t i = 0; i < start.size(); ++i) EXPECT_EQ(expTable[i], start[i]);
  EXPECT_EQ(expTable[252], 8);
  EXPECT_EQ(expTable[253], 6);
  EXPECT_EQ(expTable[254], 3);
  EXPECT_EQ(expTable[255], 0);
}

TEST(ChipTables, KeyScaleRows) {
  const uint16_t block7[16] = {0, 96, 128, 148, 160, 172, 180, 188, 192, 200, 204, 208, 212, 216, 220, 224};
  for (int f = 0; f < 16; ++f) {
    EXPECT_EQ(keyScaleTable[(7 << 4) | f], block7[f]) << "f " << f;
    EXPECT_EQ(keyScaleTable[f], 0) << "block 0, f " << f;
    // One block down takes 32 off (0.75 dB * 4 per octave in envelope steps), floored at 0.
    const int below = block7[f] - 32;
    EXPECT_EQ(keyScaleTable[(6 << 4) | f], below > 0 ? below : 0) << "block 6, f " << f;
  }
}

TEST(ChipTables, SlotMaps) {
  const int slots[32] = {0,  1,  2,  3,  4,  5,  -1, -1, 6,  7,  8,  9,  10, 11, -1, -1,
                         12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(operatorSlotTable[i], slots[i]) << "offset " << i;
  const int first[18] = {0, 1, 2, 6, 7, 8, 12, 13, 14, 18, 19, 20, 24, 25, 26, 30, 31, 32};
  for (int n = 0; n < 18; ++n) EXPECT_EQ(channelSlotTable[n], first[n]) << "channel " << n;
  const int multiples[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(multiplierTable[i], multiples[i]);
}
}  // namespace
