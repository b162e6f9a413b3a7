// The program's entry: platform set-up, the display (OpenGL first, then the software path), the
// chip and the audio device, the main loop, and the way out.
#include <SDL.h>
#include <unistd.h>

#include "app/audioDevice.h"
#include "app/display.h"
#include "app/displayState.h"
#include "app/mainLoop.h"
#include "app/sdlDialogs.h"
#include "app/sdlInput.h"
#include "audio/audioOutput.h"
#include "midi/rtMidiPorts.h"

namespace {

// Nothing is ever printed: the platform layer's messages go nowhere.
void discardLog(void*, int, SDL_LogPriority, const char*) {}

constexpr Uint32 platformSubsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO;

}  // namespace

int main(int, char**) {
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
