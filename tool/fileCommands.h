// zavtool info, dump and convert: what a tune, instrument or bank file holds, its full content
// as JSON, and conversion to the current (or legacy) form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

enum class ToolFileKind { tuneFile, instrumentFile, bankFile };

// A bank by its magic or a .BNK name, an instrument by its magic or a .INS name (any case), a
// tune by its magic or anything else.
ToolFileKind toolFileKind(const std::string& path, const uint8_t* data, size_t size);

// Each returns the process exit status: 0, or 1 with the file code's message on err.
int runInfoCommand(const std::string& path, std::ostream& out, std::ostream& err);
int runDumpCommand(const std::string& path, std::ostream& out, std::ostream& err);
int runConvertCommand(const std::string& inPath, const std::string& outPath, bool legacy,
                      std::ostream& err);

void addFileCommands(CLI::App& app, int& exitStatus);
