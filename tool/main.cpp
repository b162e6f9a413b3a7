// zavtool: the command-line companion of the tracker.
#include <CLI/CLI.hpp>

#include "base/version.h"
#include "tool/chipCommand.h"
#include "tool/fileCommands.h"
#include "tool/makeCommands.h"
#include "tool/renderCommand.h"

int main(int argc, char** argv) {
  CLI::App app("zavtool: the command-line companion of the ZAV tracker", "zavtool");
  app.set_version_flag("--version", versionLine(), "Print the version and exit");
  app.require_subcommand(1);
  int exitStatus = 0;
  addChipCommand(app, exitStatus);
  addFileCommands(app, exitStatus);
  addRenderCommand(app, exitStatus);
  addMakeCommands(app, exitStatus);
  CLI11_PARSE(app, argc, argv);
  return exitStatus;
}
