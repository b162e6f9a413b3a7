// zavdensetune PATH: saves the dense benchmark tune as a tune file, for timing zavtool render
// (bench/chipCompare.py --render).
#include <cstdio>

#include "bench/denseTune.h"
#include "tune/tune.h"
#include "tune/tuneFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
    return 2;
  }
  buildDenseTune();
  const FileResult result = saveTuneFile(argv[1], tune, false);
  if (!result.ok) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(result.message.size()), result.message.data());
    return 1;
  }
  return 0;
}
