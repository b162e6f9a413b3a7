// Small input helpers shared by zavtool's commands.
#pragma once

#include <iosfwd>
#include <string>

// Reads a whole file, or the given stream for "-". False with a message on failure.
bool readInput(const std::string& path, std::istream& standardInput, std::string& contents,
               std::string& error);
