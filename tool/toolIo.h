// Small input and message helpers shared by zavtool's commands.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "tune/fileMessages.h"

// Any file zavtool reads is far below this; a longer file (or standard input that runs on, as
// /dev/zero does) is refused rather than read in part.
constexpr size_t toolInputLimit = 64u << 20;

// Reads a whole regular file, or the given stream for "-", up to toolInputLimit bytes. False with
// a message naming the path and the reason on failure.
bool readInput(const std::string& path, std::istream& standardInput, std::string& contents,
               std::string& error);

// The tracker's message for a failed file, then the path and the reason when there is one:
// "** ERROR: File not found or file error! ** (song.zav: Permission denied)".
std::string toolFileError(const FileResult& result, const std::string& path);
