// zavtool render: an engine of its own (audio/playbackEngine.h) in the program's state right after
// start-up, the load command, F5, and then the audio callback's frame loop run as fast as the
// machine allows. A VGM needs no frames: it is the register writes of the same play, each at its
// moment. Per-channel files come from one
// extra chip per replayer channel that receives only that channel's registers (and the chip-wide
// ones), so the song itself plays exactly as in the whole mix.
#include "tool/renderCommand.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "audio/audioOutput.h"
#include "audio/playbackEngine.h"
#include "audio/playerClock.h"
#include "audio/vgmRender.h"
#include "audio/wavFile.h"
#include "base/atomicFile.h"
#include "chip/fmChip.h"
#include "replayer/replayer.h"
#include "tool/toolIo.h"
#include "tune/tuneFile.h"

namespace {
constexpr size_t framesPerFlush = 16384;

// One WAV being written: its file beside the target and the frames not yet written.
struct WavOutput {
  AtomicFileWriter writer;
  std::vector<uint8_t> bytes;
  bool ok = true;

  bool open(const std::string& path) {
    if (!writer.open(path)) return false;
    const auto header = makeWavHeader(outputRate, 0);
    ok = writer.write(header.data(), header.size());
    bytes.reserve(framesPerFlush * wavBytesPerFrame);
    return ok;
  }
  void put(int16_t left, int16_t right) {
    const auto l = static_cast<uint16_t>(left);
    const auto r = static_cast<uint16_t>(right);
    bytes.push_back(static_cast<uint8_t>(l));
    bytes.push_back(static_cast<uint8_t>(l >> 8));
    bytes.push_back(static_cast<uint8_t>(r));
    bytes.push_back(static_cast<uint8_t>(r >> 8));
  }
  void flush() {
    if (!bytes.empty()) ok = writer.write(bytes.data(), bytes.size()) && ok;
    bytes.clear();
  }
  // Everything but the rename: the sizes patched into the header.
  bool complete(uint64_t frames) {
    flush();
    const auto header = makeWavHeader(outputRate, static_cast<uint32_t>(frames * wavBytesPerFrame));
    ok = ok && writer.writeAt(0, header.data(), header.size());
    return ok;
  }
};

// "** ERROR: Could not write file! ** (out.wav: No space left on device)".
std::string writeError(const AtomicFileWriter& writer, const std::string& path) {
  const std::string& reason = writer.failureReason();
  const std::string name = messageName(path);
  return messageWithReason(fileWriteErrorMessage, reason.empty() ? name : name + ": " + reason);
}

// The extra chips of --per-channel: each gets its channel's registers and the chip-wide ones.
// In percussion mode the drums play on the second pairs of channels 7-9, so they are heard in
// those channels' files: the bass drum in channel 7's, the hi-hat and snare drum in 8's, the tom
// and top cymbal in 9's. The hi-hat, the snare drum and the top cymbal sound through operators
// of both 8 and 9, so while the mode is on those two chips run all four of their drums, keyed as
// the chip keys them (a key resets the phase the partner reads); each chip's foreign two never
// attack, so they are heard in their own file only.
struct ChannelChips {
  std::unique_ptr<FmChip> chips[replayChannelCount];
  BassBoostFilter filters[replayChannelCount];
  int8_t owner[512] = {};
  bool sharedDrum[512] = {};  // a register of the drums of channels 8 and 9
  int8_t attackOf[512] = {};  // 0x60-0x75 of such a drum: the channel whose file hears it
  bool percussion = false;    // 0xBD bit 5 as last written
};

// The 0xBD key bits each channel's chip takes.
uint8_t drumKeysOfChannel(int channel) {
  switch (channel) {
    case 6: return drumKeyBit(drumBass);
    case 7:
    case 8: return drumKeyBits & ~drumKeyBit(drumBass);
    default: return 0;
  }
}

void tapChannelChips(void* context, uint16_t reg, uint8_t value) {
  auto& split = *static_cast<ChannelChips*>(context);
  if (reg == rhythmRegister) {
    split.percussion = (value & percussionModeBit) != 0;
    for (int n = 0; n < replayChannelCount; ++n) {
      split.chips[n]->writeRegister(reg,
                                    static_cast<uint8_t>((value & ~drumKeyBits) |
                                                         (value & drumKeysOfChannel(n))));
    }
    return;
  }
  const int owner = split.owner[reg];
  if (split.percussion && split.sharedDrum[reg]) {
    for (int n : {7, 8}) {
      const bool foreign = split.attackOf[reg] != 0 && split.attackOf[reg] != n;
      split.chips[n]->writeRegister(reg, foreign ? static_cast<uint8_t>(value & 0x0F) : value);
    }
  } else if (owner >= 0) {
    split.chips[owner]->writeRegister(reg, value);
  } else {
    for (auto& chip : split.chips) chip->writeRegister(reg, value);
  }
}

// The processor time this process has used, in seconds. A render's speed is told by it rather than
// by the clock on the wall, which also counts the time other programs had the processor and the
// waits for the disk: on a busy machine the same render would seem to take twice as long.
double processorSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

std::string formatTime(uint64_t frames) {
  const uint64_t millis = frames * 1000 / outputRate;
  std::ostringstream text;
  text << millis / 60000 << ":" << std::setw(2) << std::setfill('0') << millis / 1000 % 60 << "."
       << std::setw(3) << millis % 1000;
  return text.str();
}

// How far the song has come: by the cap when there is one, else by the order walk.
double progressFraction(const RenderOptions& options, const PlaybackEngine& engine,
                        uint64_t frames) {
  if (options.seconds) return static_cast<double>(frames) / (*options.seconds * outputRate);
  return engine.orderPasses() / options.loops;
}

void drawProgress(std::ostream& err, double fraction, uint64_t frames) {
  constexpr int width = 40;
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int filled = static_cast<int>(fraction * width);
  err << "\r[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] "
      << std::setw(3) << static_cast<int>(fraction * 100) << "% " << formatTime(frames)
      << std::flush;
}

const char* endText(RenderSummary::End end) {
  switch (end) {
    case RenderSummary::End::songStopped: return "the song stopped";
    case RenderSummary::End::loopsDone: return "the order list looped";
    case RenderSummary::End::secondsCap: return "the length cap";
    case RenderSummary::End::sizeLimit: return "the file format's size limit";
  }
  return "";
}

bool endsWithVgm(const std::string& path) {
  static constexpr std::string_view extension = ".vgm";
  if (path.size() < extension.size()) return false;
  for (size_t i = 0; i < extension.size(); ++i) {
    const char c = path[path.size() - extension.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != extension[i]) return false;
  }
  return true;
}

std::string lengthText(uint64_t samples) {
  return formatTime(samples * outputRate / vgmSampleRate);
}

// The VGM path: the same play with no chip, its writes into the file image, written at the end.
int runVgmRender(const RenderOptions& options, Tune& loaded, std::ostream& out, std::ostream& err,
                 RenderSummary* summaryOut) {
  if (options.bassBoost || options.perChannel) {
    err << "zavtool render: --bass-boost and --per-channel make WAV files only\n";
    return 1;
  }
  if (isSameFile(options.outPath, options.tunePath)) {
    err << sameFileError(options.outPath, "tune") << "\n";
    return 1;
  }
  AtomicFileWriter writer;
  if (!writer.open(options.outPath)) {
    err << writeError(writer, options.outPath) << "\n";
    return 1;
  }
  VgmTags tags = vgmTagsForTune(options.tunePath, &loaded.description[0][0], descriptionLines,
                                descriptionColumns);
  if (!options.title.empty()) tags.title = options.title;
  std::optional<uint64_t> capFrames;
  if (options.seconds) capFrames = static_cast<uint64_t>(std::llround(*options.seconds * outputRate));

  const double started = processorSeconds();
  auto engine = std::make_unique<PlaybackEngine>(false);
  engine->takeTune(loaded);
  std::function<void(uint64_t)> progress;
  if (options.progress) {
    progress = [&](uint64_t frames) {
      drawProgress(err, progressFraction(options, *engine, frames), frames);
    };
  }
  const VgmRender render = renderVgm(*engine, tags, options.loops, capFrames, progress);
  const double elapsed = processorSeconds() - started;
  if (options.progress) {
    drawProgress(err, 1.0, render.frames);
    err << "\n";
  }
  if (!render.midiInstruments.empty()) {
    err << "zavtool render: " << midiInstrumentsText(render.midiInstruments)
        << " left out: a VGM holds only what the OPL3 plays\n";
  }
  if (!writer.write(render.image.data(), render.image.size()) || !writer.commit()) {
    err << writeError(writer, options.outPath) << "\n";
    return 1;
  }
  out << messageName(options.outPath) << ": " << lengthText(render.samples) << " ("
      << render.samples << " samples at 44100 Hz), " << render.writes << " register writes, ";
  if (render.loopSamples > 0) {
    out << "loops over the last " << lengthText(render.loopSamples);
  } else {
    out << "no loop";
  }
  out << ", ended by " << endText(render.end) << ", rendered in " << std::fixed
      << std::setprecision(2) << elapsed << " s\n";
  RenderSummary summary;
  summary.frames = render.frames;
  summary.end = render.end;
  summary.vgmSamples = render.samples;
  summary.vgmLoopSamples = render.loopSamples;
  if (summaryOut) *summaryOut = summary;
  return 0;
}
}  // namespace

RenderFormat renderFormat(const RenderOptions& options) {
  if (options.format == "vgm") return RenderFormat::vgm;
  if (options.format == "wav") return RenderFormat::wav;
  return endsWithVgm(options.outPath) ? RenderFormat::vgm : RenderFormat::wav;
}

std::string channelOutputPath(const std::string& outPath, int channel) {
  const std::filesystem::path path(outPath);
  std::filesystem::path result = path.parent_path();
  result /= path.stem().string() + ".ch" + std::to_string(channel + 1) + path.extension().string();
  return result.string();
}

int runRenderCommand(const RenderOptions& options, std::ostream& out, std::ostream& err,
                     RenderSummary* summaryOut) {
  if (options.loops < 1) {
    err << "zavtool render: --loops must be 1 or more\n";
    return 1;
  }
  if (options.seconds && !(*options.seconds >= 0)) {
    err << "zavtool render: --seconds must not be negative\n";
    return 1;
  }
  auto loaded = std::make_unique<Tune>();
  const FileResult result = loadTuneFile(options.tunePath, *loaded);
  if (!result.ok) {
    err << toolFileError(result, options.tunePath) << "\n";
    return 1;
  }
  if (renderFormat(options) == RenderFormat::vgm) {
    return runVgmRender(options, *loaded, out, err, summaryOut);
  }

  std::vector<std::string> paths{options.outPath};
  if (options.perChannel) {
    for (int n = 0; n < replayChannelCount; ++n) paths.push_back(channelOutputPath(options.outPath, n));
  }
  std::vector<std::unique_ptr<WavOutput>> outputs;
  for (const std::string& path : paths) {
    if (isSameFile(path, options.tunePath)) {
      err << sameFileError(path, "tune") << "\n";
      return 1;
    }
    outputs.push_back(std::make_unique<WavOutput>());
    if (!outputs.back()->open(path)) {
      err << writeError(outputs.back()->writer, path) << "\n";
      return 1;
    }
  }

  const double started = processorSeconds();
  auto engine = std::make_unique<PlaybackEngine>(true);
  engine->takeTune(*loaded);
  auto split = std::make_unique<ChannelChips>();
  if (options.perChannel) {
    for (auto& channelChip : split->chips) channelChip = std::make_unique<FmChip>(outputRate);
    for (int reg = 0; reg < 512; ++reg) {
      split->owner[reg] = static_cast<int8_t>(registerOwner(static_cast<uint16_t>(reg)));
    }
    for (int n : {7, 8}) {
      for (int base : {0xA0, 0xB0, 0xC0}) split->sharedDrum[base + chipChannelA[n]] = true;
      for (int op : {2, 3}) {
        for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
          split->sharedDrum[base + operatorSlot[n][op]] = true;
        }
      }
    }
    for (DrumKind drum : {drumSnare, drumHiHat, drumTom, drumCymbal}) {
      const DrumPlace& place = drumPlaces[drum];
      split->attackOf[0x60 + place.slots[0]] = static_cast<int8_t>(place.channel == 0x007 ? 7 : 8);
    }
    for (auto& filter : split->filters) computeBassBoost(filter);
    engine->replayer.registerTap = tapChannelChips;
    engine->replayer.registerTapContext = split.get();
  }
  engine->startSong(options.bassBoost);

  constexpr uint64_t sizeLimitFrames = wavMaxDataBytes / wavBytesPerFrame;
  uint64_t capFrames = sizeLimitFrames;
  if (options.seconds) {
    capFrames = std::min<uint64_t>(capFrames, static_cast<uint64_t>(std::llround(*options.seconds * outputRate)));
  }
  SongFrames song(*engine, options.loops, capFrames,
                  capFrames < sizeLimitFrames ? RenderEnd::secondsCap : RenderEnd::sizeLimit);
  RenderSummary summary;
  // A frame and the frames after it that tick nothing play as one block.
  constexpr int blockFrames = 1024;
  int16_t block[2 * blockFrames];
  while (song.next()) {
    const uint64_t before = song.frames() - 1;
    const int count = 1 + static_cast<int>(song.takeQuietFrames(blockFrames - 1));
    engine->produceFrames(block, count);
    for (int i = 0; i < count; ++i) {
      const int16_t left = block[2 * i];
      const int16_t right = block[2 * i + 1];
      summary.peak = std::max({summary.peak, std::abs(int{left}), std::abs(int{right})});
      outputs[0]->put(left, right);
    }
    if (options.perChannel) {
      for (int n = 0; n < replayChannelCount; ++n) {
        split->chips[n]->generate(block, static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
          finishFrame(split->filters[n], engine->outputStage.bassBoostOn, block[2 * i],
                      block[2 * i + 1]);
          outputs[1 + n]->put(block[2 * i], block[2 * i + 1]);
        }
      }
    }
    if (song.frames() / framesPerFlush != before / framesPerFlush) {
      for (auto& output : outputs) output->flush();
      if (options.progress) {
        drawProgress(err, progressFraction(options, *engine, song.frames()), song.frames());
      }
    }
  }
  summary.end = song.end();
  const uint64_t frames = song.frames();
  summary.frames = frames;

  // Every file is complete and on the disk before any replaces its target, so a failure up to here
  // leaves none of this run's files behind (the temporary files go with their writers), and the
  // renames that follow take a moment. Files of two renders can be left only when the process
  // dies among the renames or a rename fails: OUT itself is replaced last, so when it is this
  // render's, every channel file is too.
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i]->complete(frames) || !outputs[i]->writer.sync()) {
      err << (options.progress ? "\n" : "") << writeError(outputs[i]->writer, paths[i]) << "\n";
      return 1;
    }
  }
  for (size_t i = outputs.size(); i-- > 0;) {
    if (!outputs[i]->writer.commit()) {
      err << (options.progress ? "\n" : "") << writeError(outputs[i]->writer, paths[i]) << "\n";
      return 1;
    }
  }
  const double elapsed = processorSeconds() - started;
  if (options.progress) {
    drawProgress(err, 1.0, frames);
    err << "\n";
  }
  const double seconds = static_cast<double>(frames) / outputRate;
  const double peakDb = summary.peak > 0 ? 20.0 * std::log10(summary.peak / 32768.0) : -INFINITY;
  out << messageName(options.outPath) << ": " << formatTime(frames) << " (" << frames
      << " frames), peak " << summary.peak << " (" << std::fixed << std::setprecision(1) << peakDb
      << " dBFS), ended by " << endText(summary.end) << ", rendered in " << std::setprecision(2)
      << elapsed << " s (" << std::setprecision(0) << (elapsed > 0 ? seconds / elapsed : 0.0)
      << "x real time)\n";
  if (summaryOut) *summaryOut = summary;
  return 0;
}

void addRenderCommand(CLI::App& app, int& exitStatus) {
  auto options = std::make_shared<RenderOptions>();
  CLI::App* command = app.add_subcommand(
      "render",
      "Play a tune (current or legacy form) from its start, as F5 does, into a 48000 Hz 16-bit "
      "stereo WAV file, or into a VGM file of the chip's register writes when OUT ends in .vgm. "
      "The song ends where it stops by itself or after the order list has looped --loops times; "
      "a VGM of a looping song loops back to where its last pass began.");
  command->add_option("tune", options->tunePath, "Tune file")->required();
  command->add_option("out", options->outPath, "WAV or VGM file to write")->required();
  command->add_option("--format", options->format, "wav or vgm (default: by OUT's extension)")
      ->check(CLI::IsMember({"wav", "vgm"}));
  command->add_option("--title", options->title, "The VGM's title (default: the tune's name)");
  command->add_option("--seconds", options->seconds, "Cap the length at S seconds")
      ->check(CLI::Range(0.0, 1.0e7));
  command->add_option("--loops", options->loops, "Passes of the order list for a looping song")
      ->check(CLI::Range(1, 1000000));
  command->add_flag("--bass-boost", options->bassBoost, "Apply the bass-boost filter");
  command->add_flag("--per-channel", options->perChannel,
                    "Also write one WAV per replayer channel beside OUT (OUT.ch1.wav ...)");
  auto forceProgress = std::make_shared<bool>(false);
  command->add_flag("--progress", *forceProgress,
                    "Show the progress bar on standard error even when it is not a terminal");
  command->callback([options, forceProgress, &exitStatus] {
    options->progress = *forceProgress || isatty(STDERR_FILENO) != 0;
    exitStatus = runRenderCommand(*options, std::cout, std::cerr);
  });
}
