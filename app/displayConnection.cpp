// Hearing of a lost connection to the X server, through the X library's I/O error handler. Apart
// from the rest of the shell: the X headers' names (KeyCode) clash with the shell's.
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstring>

#include "app/leaving.h"

namespace {
// The X library ends the process when this returns; it does not return.
int connectionLost(Display*) { leaveAfterFatalError("the connection to the display was lost"); }
}  // namespace

void watchDisplayConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(connectionLost);
}
