// What the file code tells the user, word for word (typos included: users and their scripts know
// these texts).
#pragma once

#include <string_view>

struct FileResult {
  bool ok = false;
  std::string_view message;  // the status message on success, the error prompt on failure
};

inline constexpr std::string_view fileOpenErrorMessage =
    "** ERROR: File not found or file error! **";
inline constexpr std::string_view fileReadErrorMessage = "** ERROR: Could not read file! **";
inline constexpr std::string_view fileWriteErrorMessage = "** ERROR: Could not write file! **";
inline constexpr std::string_view tuneLoadedMessage = "Tune loaded";
inline constexpr std::string_view tuneSavedMessage = "Tune file saved";

inline constexpr std::string_view screamTrackerMessage =
    "** ERROR: ScreamTracker files no longer supported. Convert them using ZAV 1.1 **";
inline constexpr std::string_view hscTrackerMessage =
    "** ERROR: HSC-Tracker files no longer supported. Convert them uisng ZAV 1.1 **";
inline constexpr std::string_view formatNotRecognisedMessage =
    "** ERROR: File format not recognised **";
inline constexpr std::string_view unrecognisedVersionMessage =
    "** ERROR: Unrecognised .ZAV file version **";
inline constexpr std::string_view legacyFormatErrorMessage =
    "** ERROR: .ZAV tune file format error **";

inline constexpr std::string_view instrumentLoadedMessage = "Instrument loaded";
inline constexpr std::string_view instrumentSavedMessage = "Instrument saved";
inline constexpr std::string_view instrumentLoadErrorMessage = "** ERROR: Instrument load error **";
inline constexpr std::string_view instrumentFormatMessage =
    "** ERROR: Instrument format not recognised **";
