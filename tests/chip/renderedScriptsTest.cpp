// Register scripts rendered through zavtool chip, compared with hashes of frames that an
// independent model of the chip produced for the same scripts: any difference in any bit of any
// frame fails.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tool/chipCommand.h"

namespace {
uint64_t fnv1a(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

TEST(ChipRenderedScripts, MatchTheIndependentModel) {
  const std::string folder = std::string(ZAV_SOURCE_DIR) + "/tests/chip/scripts/";
  std::ifstream expected(folder + "expected.txt");
  ASSERT_TRUE(expected) << "missing " << folder << "expected.txt";
  std::string line;
  int checked = 0;
  while (std::getline(expected, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, hash;
    size_t frames = 0;
    fields >> name >> hash >> frames;
    ChipCommandOptions options;
    options.scriptPath = folder + name;
    std::istringstream in;
    std::ostringstream out, err;
    ASSERT_EQ(runChipCommand(options, in, out, err), 0) << name << ": " << err.str();
    EXPECT_EQ(out.str().size(), frames * 4) << name;
    EXPECT_EQ(fnv1a(out.str()), std::stoull(hash, nullptr, 16)) << name;
    ++checked;
  }
  EXPECT_GE(checked, 10);
}
}  // namespace
