// Any script, however malformed, parses or fails cleanly, and any register traffic renders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tool/chipScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ChipScript script;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!parseChipScript(text, script, error)) return 0;
  // Keep each input quick: a few thousand frames exercise every register path.
  uint64_t budget = 20000;
  for (ChipScriptCommand& command : script.commands) {
    if (command.kind != ChipScriptCommand::Kind::samples) continue;
    if (command.count > budget) command.count = budget;
    budget -= command.count;
  }
  int32_t rate = script.rate.value_or(48000);
  // Very low rates make every frame cost tens of thousands of native frames.
  if (rate != 0 && rate < 8000) rate = 8000;
  int64_t sum = 0;
  renderChipScript(script, rate, [&](const int16_t* frames, size_t count) {
    for (size_t i = 0; i < count * 2; ++i) sum += frames[i];
  });
  return sum == INT64_MIN;
}
