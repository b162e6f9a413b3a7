// The tracker's command line: what each argument list asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commandLine.h"

namespace {

CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "zav");
  return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, EachArgumentListAsksForOneThing) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    std::string tune;
    std::string problem;
  };
  const Case cases[] = {
      {{}, Action::run, "", ""},
      {{"song.zav"}, Action::run, "song.zav", ""},
      {{"/tunes/My Song.ZAV"}, Action::run, "/tunes/My Song.ZAV", ""},
      {{"-"}, Action::run, "-", ""},  // a file named "-", not an option
      {{"--", "-odd.zav"}, Action::run, "-odd.zav", ""},
      {{"--help"}, Action::help, "", ""},
      {{"-h"}, Action::help, "", ""},
      {{"song.zav", "--help"}, Action::help, "", ""},
      {{"--bogus", "--help"}, Action::help, "", ""},
      {{"--version"}, Action::version, "", ""},
      {{"--version", "--bogus"}, Action::version, "", ""},
      {{"--bogus"}, Action::fail, "", "unknown option '--bogus'"},
      {{"-x", "song.zav"}, Action::fail, "", "unknown option '-x'"},
      {{"a.zav", "b.zav"}, Action::fail, "", "one tune at a time"},
      {{"--", "--help"}, Action::run, "--help", ""},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.arguments);
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(argument) + " ";
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.tunePath, c.tune) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
  }
}

TEST(CommandLine, HelpTellsHowToStartPlayGetTheKeysAndLeave) {
  const std::string help = usageText();
  for (const char* text : {"Usage: zav [TUNE]", "--version", "F5", "F12", "CTRL-L", "Esc"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  // Fits a terminal.
  size_t lineStart = 0;
  while (lineStart < help.size()) {
    size_t end = help.find('\n', lineStart);
    if (end == std::string::npos) end = help.size();
    EXPECT_LE(end - lineStart, 80u) << help.substr(lineStart, end - lineStart);
    lineStart = end + 1;
  }
}

}  // namespace
