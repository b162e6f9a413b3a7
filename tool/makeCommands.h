// zavtool make-bank and make-tune: the preset library and the demo tunes from their text sources.
#pragma once

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

// Each returns the process exit status: 0, or 1 with "file:line: message" on err. The output is
// written beside its target and renamed over it only when complete.
int runMakeBankCommand(const std::string& sourcePath, const std::string& outPath,
                       std::ostream& err);
int runMakeTuneCommand(const std::string& sourcePath, const std::string& outPath,
                       std::ostream& err);

void addMakeCommands(CLI::App& app, int& exitStatus);
