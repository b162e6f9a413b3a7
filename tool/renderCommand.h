// zavtool render: plays a tune through the replayer, the chip and the audio frame loop faster than
// real time into a 48000 Hz 16-bit stereo WAV file, or logs the chip's register writes into a VGM
// file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "audio/offlinePlay.h"

namespace CLI {
class App;
}

struct RenderOptions {
  std::string tunePath;
  std::string outPath;
  std::optional<double> seconds;  // cap on the length
  int loops = 1;                  // passes of the order list for a song that loops
  bool bassBoost = false;
  bool perChannel = false;  // also one file per replayer channel beside outPath
  bool progress = false;    // a progress bar on err
  std::string format;       // "wav" or "vgm"; empty: by the output's extension (".vgm"), else WAV
  std::string title;        // the VGM's title; empty: the tune file's name
};

enum class RenderFormat { wav, vgm };
// The format an output takes: the one asked for, else VGM for a name ending in ".vgm" (any
// letter case), else WAV.
RenderFormat renderFormat(const RenderOptions& options);

// What a render produced, for the summary and the tests.
struct RenderSummary {
  uint64_t frames = 0;
  int peak = 0;  // largest magnitude of any sample of the whole mix (WAV)
  using End = RenderEnd;
  End end = End::songStopped;
  uint64_t vgmSamples = 0;      // the VGM's length in 44100 Hz samples
  uint64_t vgmLoopSamples = 0;  // 0: the VGM does not loop
};

// Returns the process exit status; the summary line goes to out, messages and progress to err.
int runRenderCommand(const RenderOptions& options, std::ostream& out, std::ostream& err,
                     RenderSummary* summary = nullptr);
// The file of one replayer channel (0-8) for --per-channel: "song.wav" gives "song.ch1.wav".
std::string channelOutputPath(const std::string& outPath, int channel);

void addRenderCommand(CLI::App& app, int& exitStatus);
