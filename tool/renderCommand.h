// zavtool render: plays a tune through the replayer, the chip and the audio frame loop faster than
// real time into a 48000 Hz 16-bit stereo WAV file.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "tune/tune.h"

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
};

// What a render produced, for the summary and the tests.
struct RenderSummary {
  uint64_t frames = 0;
  int peak = 0;  // largest magnitude of any sample of the whole mix
  enum class End { songStopped, loopsDone, secondsCap, sizeLimit } end = End::songStopped;
};

// Plays a loaded tune from its start as the tracker does after start-up, the load command and F5,
// handing every frame of the whole mix to frame, until the song stops by itself, has looped
// options.loops times or reaches options.seconds. The tune's content moves into the live tune.
RenderSummary renderTuneFrames(Tune& loaded, const RenderOptions& options,
                               const std::function<void(int16_t left, int16_t right)>& frame);

// Returns the process exit status; the summary line goes to out, messages and progress to err.
int runRenderCommand(const RenderOptions& options, std::ostream& out, std::ostream& err,
                     RenderSummary* summary = nullptr);
// The file of one replayer channel (0-8) for --per-channel: "song.wav" gives "song.ch1.wav".
std::string channelOutputPath(const std::string& outPath, int channel);

void addRenderCommand(CLI::App& app, int& exitStatus);
