// Fuzzes the chip script parser of zavtool chip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tool/chipScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ChipScript script;
  std::string error;
  parseChipScript(text, script, error);
  return 0;
}
