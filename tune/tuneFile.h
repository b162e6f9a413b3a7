// Tune files: the description encoding, the current form (version 0x21 written, or 0x22 when the
// tune uses a feature that needs it: the new effects, percussion; 0x15, 0x20, 0x21 and 0x22
// read), the kind check that sends a file to its reader, and whole-file load and save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byteReader.h"
#include "tune/fileMessages.h"
#include "tune/tune.h"

inline constexpr std::string_view tuneMagic = "ZAV by VOLKARA!!";
constexpr uint8_t tuneVersionWritten = 0x21;
// 0x21 with a features byte after the flags (and the BPM field): a tune that needs one of them is
// written so, and readers that do not know the version refuse it rather than play it wrongly.
constexpr uint8_t tuneVersionFeatures = 0x22;
// Features byte: -------x  the effects H, J, K, Q and S act
//                ------x-  percussion: a percussion section follows the track riffs
// The other bits are for features to come: a reader refuses a file with a bit it does not know.
constexpr uint8_t tuneFeatureExtendedEffects = 0x01;
constexpr uint8_t tuneFeaturePercussion = 0x02;
constexpr uint8_t tuneFeaturesKnown = tuneFeatureExtendedEffects | tuneFeaturePercussion;
// Percussion section: a flags byte (-------x the mode is on; the other bits 0), then records of
// instrument number (1-127) and drum kind (1-5) for every stored drum instrument, ended by 0.
constexpr uint8_t percussionFlagOn = 0x01;
// Why a 0x22 file with an unknown feature bit is refused.
inline constexpr std::string_view unknownFeaturesReason = "made by a newer ZAV";
constexpr uint8_t legacyTuneVersion = 0x10;
// The kind check and the legacy reader see no more than this of a file.
constexpr size_t tuneProbeBytes = 65535;
// The legacy image must fit its 16-bit offsets and the work buffer.
constexpr size_t maxLegacyImageBytes = 65535;

// Flags byte: -x------ slow timer   --x----- BPM field follows (current form)
//             x------- description follows (legacy form)   ---xxxxx speed
constexpr uint8_t tuneFlagSlowTimer = 0x40;
constexpr uint8_t tuneFlagBpm = 0x20;
constexpr uint8_t legacyFlagDescription = 0x80;

// Appends the encoded description, final 0 included; returns its length.
size_t encodeDescription(const Description& description, std::vector<uint8_t>& out);
// False when the data ends before the final 0.
bool decodeDescription(ByteReader& in, Description& description);

enum class TuneFileKind { current, legacy, screamTracker, hscTracker, unknown };
// Looks at the first bytes of a file (up to tuneProbeBytes) and, for the ".HSC" rule, its path.
TuneFileKind checkTuneKind(const uint8_t* data, size_t size, std::string_view path);
// The refusal for a kind no reader takes (empty for current and legacy).
std::string_view tuneKindMessage(TuneFileKind kind);

// The readers parse into target, which the caller gives as a new tune and adopts (replaceTune)
// only when the result is ok; on failure target holds what was read before the damage.
FileResult readCurrentTune(const uint8_t* data, size_t size, Tune& target);
FileResult readLegacyTune(const uint8_t* data, size_t size, Tune& target);
// Kind check and reader in one: the whole file image and its path.
FileResult readTuneImage(const uint8_t* data, size_t size, std::string_view path, Tune& target,
                         TuneFileKind* kind = nullptr);

// The features a tune needs its file to say; 0 means the plain 0x21 form holds it exactly.
uint8_t tuneFeatures(const Tune& source);
std::vector<uint8_t> writeCurrentTune(const Tune& source);
// False when the image would pass maxLegacyImageBytes; the image is then incomplete.
bool writeLegacyTune(const Tune& source, std::vector<uint8_t>& image);

// The current form may be far longer than the probe; nothing real comes near this limit, and a
// longer file is refused rather than read in part.
constexpr size_t tuneFileLimit = 64u << 20;
// Why a legacy save failed when the tune does not fit the old form's 65535 bytes.
inline constexpr std::string_view legacyTooLargeReason = "too large for the legacy form";

FileResult loadTuneFile(const std::string& path, Tune& target, TuneFileKind* kind = nullptr);
// Written beside the target and renamed over it when complete: a failed save keeps the old file.
FileResult saveTuneFile(const std::string& path, const Tune& source, bool legacy);
