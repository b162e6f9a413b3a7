// The tracker's command line: `zav [TUNE]`, `zav --help`, `zav --version`. Without arguments the
// tracker starts as it always has, with a new tune.
#pragma once

#include <string>

struct CommandLine {
  enum class Action { run, help, version, fail };
  Action action = Action::run;
  std::string tunePath;  // run: the tune to start with; empty for a new tune
  std::string problem;   // fail: what was wrong, for standard error
};

// --help (or -h) and --version win over everything else; an unknown option or a second tune
// fails. "--" ends the options, so a tune whose name starts with '-' can be given after it.
CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help prints: the usage and the keys to get started.
std::string usageText();

// Exit statuses of the command line's own answers.
inline constexpr int exitUsage = 2;
