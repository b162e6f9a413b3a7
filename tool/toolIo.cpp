// Input helpers shared by zavtool's commands.
#include "tool/toolIo.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

bool readInput(const std::string& path, std::istream& standardInput, std::string& contents,
               std::string& error) {
  if (path == "-") {
    std::ostringstream buffer;
    buffer << standardInput.rdbuf();
    contents = buffer.str();
    return true;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    error = "cannot read '" + path + "'";
    return false;
  }
  return true;
}
