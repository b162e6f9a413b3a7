// Reading the command line.
#include "app/commandLine.h"

#include <string_view>
#include <vector>

CommandLine parseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string_view> operands;
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      return {CommandLine::Action::help, {}, {}};
    } else if (argument == "--version") {
      line.action = CommandLine::Action::version;
    } else if (line.problem.empty()) {
      line.problem = "unknown option '" + std::string(argument) + "'";
    }
  }
  if (line.action == CommandLine::Action::version) return {CommandLine::Action::version, {}, {}};
  if (line.problem.empty() && operands.size() > 1) line.problem = "one tune at a time";
  if (!line.problem.empty()) {
    line.action = CommandLine::Action::fail;
    return line;
  }
  if (!operands.empty()) line.tunePath = operands.front();
  return line;
}

std::string usageText() {
  return R"(Usage: zav [TUNE]
       zav --help | --version

ZAV, a music tracker for the OPL3 FM chip. With TUNE (a .ZAV tune file, or one
of the older form) it starts with that tune loaded, as CTRL-L would load it.

Getting started, once the window is open:
  any key            leave the start-up screen
  F5 / F8            play the song / stop (Space also stops)
  Z S X D C ...      play notes like a piano (and Q 2 W 3 E ... an octave up);
                     in edit mode they go into the pattern too ( / switches)
  arrows, Tab        move the cursor, next channel
  `                  next editor: pattern, instrument, order list
  CTRL-L / CTRL-S    load / save a tune (CTRL-O: the desktop's open dialog)
  F12 or ?           the quick-key reference: every key
  Esc                leave ZAV (it asks first)

Options:
  -h, --help         this text
  --version          the version
)";
}
