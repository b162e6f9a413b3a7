// The current tune file form, the description encoding, the kind check and whole-file load/save.
#include "tune/tuneFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/atomicFile.h"
#include "base/byteReader.h"
#include "base/fileReading.h"
#include "tune/packing.h"

namespace {
constexpr size_t tuneHeaderBytes = 18;  // magic, version, flags
constexpr uint8_t sectionEnd = 0xFF;
constexpr uint8_t descriptionEnd = 0x00;
constexpr uint8_t descriptionNewLine = 0x01;
constexpr uint8_t descriptionMaxRun = 0x1F;

bool isCurrentVersion(uint8_t version) {
  return version == 0x15 || version == 0x20 || version == 0x21 || version == tuneVersionFeatures;
}

void appendU16le(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// A record of id, 16-bit length and the packed grid; an empty grid leaves no record.
template <typename Pack>
void appendGridRecord(std::vector<uint8_t>& out, uint8_t id, Pack pack) {
  const size_t start = out.size();
  out.push_back(id);
  appendU16le(out, 0);
  const size_t length = pack();
  if (length == 0) {
    out.resize(start);
    return;
  }
  out[start + 1] = static_cast<uint8_t>(length & 0xFF);
  out[start + 2] = static_cast<uint8_t>(length >> 8);
}

// Grid records of the pattern and riff sections: until the end marker or the end of the file.
// Other writers end a file right after its order list or its last complete record, without the
// marker; only a record cut short is damage.
template <typename ReadRecord>
bool readSection(ByteReader& in, ReadRecord readRecord) {
  while (!atEnd(in)) {
    const uint8_t id = readU8(in);
    if (id == sectionEnd) return true;
    // The stored length is skipped: the packed data ends itself.
    if (!skipBytes(in, 2) || !readRecord(id)) return false;
  }
  return true;
}

// The mode and the drum kinds. A drum names an FM instrument the file stored; anything else, and
// a section cut short, is damage.
bool readPercussion(ByteReader& in, const bool (&stored)[instrumentCount + 1], Tune& target) {
  const uint8_t flags = readU8(in);
  if (!in.ok || (flags & ~percussionFlagOn) != 0) return false;
  target.percussion = (flags & percussionFlagOn) != 0;
  for (;;) {
    const uint8_t number = readU8(in);
    if (!in.ok || number > instrumentCount) return false;
    if (number == 0) return true;
    const uint8_t kind = readU8(in);
    if (!in.ok || !isDrumKind(kind) || !stored[number]) return false;
    Instrument& instrument = target.instrument(number);
    if (instrument.algorithm >= midiAlgorithm) return false;
    instrument.drum = kind;
  }
}

// Whether the file stores the instrument: the writer keeps the audible ones.
bool isStored(const Instrument& instrument) {
  return isAudible(instrument);
}
}  // namespace

size_t encodeDescription(const Description& description, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  for (const auto& line : description) {
    const size_t lineStart = out.size();
    for (size_t column = 0; column < line.size();) {
      if (line[column] > ' ') {
        out.push_back(line[column++]);
        continue;
      }
      uint8_t run = 0;
      while (column < line.size() && line[column] <= ' ' && run < descriptionMaxRun) {
        ++run;
        ++column;
      }
      out.push_back(run == 1 ? uint8_t{' '} : run);
    }
    while (out.size() > lineStart && out.back() <= ' ') out.pop_back();
    out.push_back(descriptionNewLine);
  }
  while (out.size() > start && out.back() == descriptionNewLine) out.pop_back();
  out.push_back(descriptionEnd);
  return out.size() - start;
}

bool decodeDescription(ByteReader& in, Description& description) {
  for (auto& line : description) line.fill(' ');
  size_t line = 0, column = 0;
  for (;;) {
    const uint8_t byte = readU8(in);
    if (!in.ok) return false;
    if (byte == descriptionEnd) return true;
    if (byte == descriptionNewLine) {
      // After the last line the text continues at the first again.
      line = (line + 1) % descriptionLines;
      column = 0;
    } else if (byte <= descriptionMaxRun) {
      for (int i = 0; i < byte; ++i, ++column) {
        if (column < descriptionColumns) description[line][column] = ' ';
      }
    } else {
      // Characters past the end of a line are dropped, but still move the column.
      if (column < descriptionColumns) description[line][column] = byte;
      ++column;
    }
  }
}

TuneFileKind checkTuneKind(const uint8_t* data, size_t size, std::string_view path) {
  size = std::min(size, tuneProbeBytes);
  if (startsWithMagic(data, size, tuneMagic)) {
    const bool current = size > tuneMagic.size() && isCurrentVersion(data[tuneMagic.size()]);
    return current ? TuneFileKind::current : TuneFileKind::legacy;
  }
  // A ScreamTracker 3 module header: "SCRM" at 44, 0x1A at 28, type 16 at 29.
  if (size >= 48 && std::memcmp(data + 44, "SCRM", 4) == 0 && data[28] == 0x1A && data[29] == 16) {
    return TuneFileKind::screamTracker;
  }
  if (path.size() > 4 && hasExtension(path, ".HSC")) return TuneFileKind::hscTracker;
  return TuneFileKind::unknown;
}

std::string_view tuneKindMessage(TuneFileKind kind) {
  switch (kind) {
    case TuneFileKind::screamTracker:
      return screamTrackerMessage;
    case TuneFileKind::hscTracker:
      return hscTrackerMessage;
    case TuneFileKind::unknown:
      return formatNotRecognisedMessage;
    default:
      return {};
  }
}

FileResult readCurrentTune(const uint8_t* data, size_t size, Tune& target) {
  const FileResult failed{false, fileReadErrorMessage};
  resetTuneContent(target, false);
  if (size < tuneHeaderBytes || !startsWithMagic(data, size, tuneMagic) ||
      !isCurrentVersion(data[16])) {
    return failed;
  }
  const uint8_t version = data[16];
  const uint8_t flags = data[17];
  ByteReader in = makeByteReader(data, size, tuneHeaderBytes);
  target.speed = flags & 0x1F;
  target.slowTimer = (flags & tuneFlagSlowTimer) != 0;
  // Without its two bytes the BPM field is skipped; only bits 0-8 of it count.
  if ((flags & tuneFlagBpm) && canRead(in, 2)) {
    target.bpm = static_cast<uint16_t>(std::clamp(readU16le(in) & 0x1FF, minBpm, maxBpm));
  }
  uint8_t features = 0;
  if (version >= tuneVersionFeatures) {
    features = readU8(in);
    if (!in.ok) return failed;
    if (features & ~tuneFeaturesKnown) {
      return {false, fileReadErrorMessage, std::string(unknownFeaturesReason)};
    }
  }
  if (!decodeDescription(in, target.description)) return failed;

  bool stored[instrumentCount + 1] = {};
  for (;;) {
    const uint8_t number = readU8(in);
    if (!in.ok || number > instrumentCount) return failed;
    if (number == 0) break;
    if (!unpackInstrument(in, target.instrument(number))) return failed;
    stored[number] = true;
  }

  const uint8_t length = readU8(in);
  if (!in.ok || length > orderCapacity) return failed;
  if (!readBytes(in, target.orderList.entries.data(), length)) return failed;
  target.orderList.length = length;

  const bool patternsRead = readSection(in, [&](uint8_t number) {
    Grid* grid = nullptr;
    if (number < patternCount) grid = &target.patterns[number];
    if (isTrackRiffBlock(number)) {
      grid = &target.trackRiffs[number - firstTrackRiffBlock];
    }
    return grid && unpackPattern(in, *grid);
  });
  if (!patternsRead) return failed;
  // A file that does not say the new effects act keeps what its cells always meant: where it
  // holds their numbers they stay inert. Without such cells the difference cannot be heard.
  auto settleEffects = [&] {
    target.extendedEffects =
        (features & tuneFeatureExtendedEffects) != 0 || countExtendedEffectCells(target) == 0;
  };
  if (version < 0x21) {
    settleEffects();
    return {true, tuneLoadedMessage};
  }

  // Riff records: bits 7-4 the riff 0-9, bits 3-0 the channel + 1.
  const bool riffsRead = readSection(in, [&](uint8_t id) {
    const int riff = id >> 4, channel = id & 0x0F;
    if (riff >= trackRiffCount || channel < 1 || channel > gridChannels) return false;
    return unpackTrack(in, target.trackRiffs[riff], channel - 1);
  });
  if (!riffsRead) return failed;
  if ((features & tuneFeaturePercussion) && !readPercussion(in, stored, target)) return failed;
  settleEffects();
  return {true, tuneLoadedMessage};
}

FileResult readTuneImage(const uint8_t* data, size_t size, std::string_view path, Tune& target,
                         TuneFileKind* kind) {
  const TuneFileKind found = checkTuneKind(data, size, path);
  if (kind) *kind = found;
  switch (found) {
    case TuneFileKind::current:
      return readCurrentTune(data, size, target);
    // The legacy reader only ever saw the probed bytes.
    case TuneFileKind::legacy:
      return readLegacyTune(data, std::min(size, tuneProbeBytes), target);
    default:
      return {false, tuneKindMessage(found)};
  }
}

uint8_t tuneFeatures(const Tune& source) {
  // Only what the file stores counts: the riff or the drum of an instrument that is not written
  // is not.
  uint8_t features = source.extendedEffects && countExtendedEffectCells(source, true) > 0
                         ? tuneFeatureExtendedEffects
                         : 0;
  bool drums = false;
  for (const Instrument& instrument : source.instruments) {
    drums |= isStored(instrument) && instrument.drumKind() != drumNone;
  }
  if (source.percussion || drums) features |= tuneFeaturePercussion;
  return features;
}

std::vector<uint8_t> writeCurrentTune(const Tune& source) {
  std::vector<uint8_t> out;
  // Most tunes take a few kilobytes; a full one about 700 KB, reached in a few doublings.
  out.reserve(256 * 1024);
  out.assign(tuneMagic.begin(), tuneMagic.end());
  const uint8_t features = tuneFeatures(source);
  out.push_back(features != 0 ? tuneVersionFeatures : tuneVersionWritten);
  const bool bpmField = source.bpm != defaultBpm;
  out.push_back(static_cast<uint8_t>((source.speed & 0x1F) |
                                     (source.slowTimer ? tuneFlagSlowTimer : 0) |
                                     (bpmField ? tuneFlagBpm : 0)));
  if (bpmField) {
    out.push_back(static_cast<uint8_t>(source.bpm & 0xFF));
    out.push_back(static_cast<uint8_t>((source.bpm >> 8) & 1));
  }
  if (features != 0) out.push_back(features);
  encodeDescription(source.description, out);

  for (int number = 1; number <= instrumentCount; ++number) {
    if (!isStored(source.instrument(number))) continue;
    out.push_back(static_cast<uint8_t>(number));
    packInstrument(source.instrument(number), out);
  }
  out.push_back(0);

  const uint8_t length = std::min<uint8_t>(source.orderList.length, orderCapacity);
  out.push_back(length);
  out.insert(out.end(), source.orderList.entries.begin(),
             source.orderList.entries.begin() + length);

  for (int number = 0; number < patternCount; ++number) {
    appendGridRecord(out, static_cast<uint8_t>(number),
                     [&] { return packPattern(source.patterns[number], out); });
  }
  out.push_back(sectionEnd);

  for (int riff = 0; riff < trackRiffCount; ++riff) {
    for (int channel = 0; channel < gridChannels; ++channel) {
      appendGridRecord(out, static_cast<uint8_t>(riff * 16 + channel + 1),
                       [&] { return packTrack(source.trackRiffs[riff], channel, out); });
    }
  }
  out.push_back(sectionEnd);

  if (features & tuneFeaturePercussion) {
    out.push_back(source.percussion ? percussionFlagOn : 0);
    for (int number = 1; number <= instrumentCount; ++number) {
      const Instrument& instrument = source.instrument(number);
      if (!isStored(instrument) || instrument.drumKind() == drumNone) continue;
      out.push_back(static_cast<uint8_t>(number));
      out.push_back(instrument.drumKind());
    }
    out.push_back(0);
  }
  return out;
}

FileResult loadTuneFile(const std::string& path, Tune& target, TuneFileKind* kind) {
  std::vector<uint8_t> bytes;
  const ReadResult read = readRegularFile(path, bytes, tuneFileLimit);
  if (!read.ok()) return {false, fileOpenErrorMessage, readFailureReason(read)};
  return readTuneImage(bytes.data(), bytes.size(), path, target, kind);
}

FileResult saveTuneFile(const std::string& path, const Tune& source, bool legacy) {
  std::vector<uint8_t> image;
  if (legacy) {
    if (!writeLegacyTune(source, image)) {
      return {false, fileWriteErrorMessage, std::string(legacyTooLargeReason)};
    }
  } else {
    image = writeCurrentTune(source);
  }
  std::string reason;
  if (!writeFileAtomically(path, image.data(), image.size(), &reason)) {
    return {false, fileWriteErrorMessage, reason};
  }
  return {true, tuneSavedMessage, {}};
}
