// Input and message helpers shared by zavtool's commands.
#include "tool/toolIo.h"

#include <istream>
#include <vector>

#include "base/fileReading.h"

bool readInput(const std::string& path, std::istream& standardInput, std::string& contents,
               std::string& error) {
  if (path == "-") {
    contents.clear();
    char piece[65536];
    while (standardInput.read(piece, sizeof piece) || standardInput.gcount() > 0) {
      contents.append(piece, static_cast<size_t>(standardInput.gcount()));
      if (contents.size() > toolInputLimit) {
        error = "<stdin>: larger than " + byteCountText(toolInputLimit);
        return false;
      }
    }
    if (standardInput.bad()) {
      error = "<stdin>: could not be read";
      return false;
    }
    return true;
  }
  std::vector<uint8_t> bytes;
  const ReadResult result = readRegularFile(path, bytes, toolInputLimit);
  if (!result.ok()) {
    error = path + ": " + readFailureReason(result);
    return false;
  }
  contents.assign(bytes.begin(), bytes.end());
  return true;
}

std::string toolFileError(const FileResult& result, const std::string& path) {
  if (result.reason.empty()) return std::string(result.message);
  return messageWithReason(result.message, path + ": " + result.reason);
}
