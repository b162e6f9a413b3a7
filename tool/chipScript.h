// Chip register scripts: a line-based text of register writes and frame requests that zavtool
// renders through FmChip.
//
//   # comment            blank lines and lines starting with '#' are skipped
//   r RATE               output rate (0 for the native rate, or 8000-65535); first command only
//   w REG VAL            writeRegister(REG, VAL), REG 0x000-0x1FF, VAL 0-255
//   s N                  N calls of sample, each one output frame
// Numbers are decimal or hexadecimal with a 0x prefix.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ChipScriptCommand {
  enum class Kind { write, samples } kind;
  uint16_t reg = 0;
  uint8_t value = 0;
  uint64_t count = 0;
};

struct ChipScript {
  std::optional<int32_t> rate;
  std::vector<ChipScriptCommand> commands;
  uint64_t totalFrames = 0;
};

inline constexpr int32_t defaultChipScriptRate = 48000;
inline constexpr int32_t maxChipScriptRate = 65535;  // keeps the resampler's products in 32 bits
// Below this (0, the native rate, aside) every output frame would cost thousands of native frames:
// a one-line script could keep the machine busy for hours.
inline constexpr int32_t minChipScriptRate = 8000;

// Parses the whole script before anything is rendered, so a bad line stops the run before any
// output. On failure returns false with a message that names the line.
bool parseChipScript(std::string_view text, ChipScript& script, std::string& error);

// Parses one script number; false when it is malformed or above maxValue.
bool parseScriptNumber(std::string_view token, uint64_t maxValue, uint64_t& value);

// Renders the script at the given rate, passing the frames (interleaved left, right) to the sink
// in blocks.
using FrameSink = std::function<void(const int16_t* frames, size_t frameCount)>;
void renderChipScript(const ChipScript& script, int32_t rate, const FrameSink& sink);
