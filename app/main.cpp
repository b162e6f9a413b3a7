// The program's entry: the command line, platform set-up, the display (OpenGL first, then the
// software path), the chip and the audio device, the main loop, and the way out.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "app/audioDevice.h"
#include "app/commandLine.h"
#include "app/display.h"
#include "app/displayState.h"
#include "app/mainLoop.h"
#include "app/sdlDialogs.h"
#include "app/sdlInput.h"
#include "audio/audioOutput.h"
#include "base/version.h"
#include "midi/rtMidiPorts.h"

namespace {

// Nothing is ever printed: the platform layer's messages go nowhere.
void discardLog(void*, int, SDL_LogPriority, const char*) {}

constexpr Uint32 platformSubsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO;

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = parseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::help:
      std::fputs(usageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::version:
      std::printf("%s\n", versionLine());
      return 0;
    case CommandLine::Action::fail:
      std::fprintf(stderr, "zav: %s\nTry 'zav --help' for more information.\n",
                   line.problem.c_str());
      return exitUsage;
    case CommandLine::Action::run:
      break;
  }
  startupTunePath = line.tunePath;
  SDL_LogSetOutputFunction(discardLog, nullptr);
  SDL_Init(platformSubsystems);
  if (!openGlDisplay()) {
    SDL_Quit();
    SDL_Init(platformSubsystems);
    if (!openSoftwareDisplay()) {
      SDL_Quit();
      return 1;
    }
  }
  if (getcwd(startupDirectory, sizeof startupDirectory) == nullptr) startupDirectory[0] = '\0';
  createChip();
  // Without an audio device the program runs silently, and nothing is clocked.
  openAudioDevice();
  computeBassBoost(outputStage.bassBoost);
  useSdlInput();
  useSdlDialogs();
  useRtMidi();
  runMainLoop();
  pauseAudioDevice();
  closeRtMidi();
  closeDisplay();
  SDL_Quit();
  return 0;
}
