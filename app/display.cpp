// What both presentation paths share: window sizes, blink phases and the choice of path.
#include "app/display.h"

#include <algorithm>

#include "app/displayState.h"
#include "app/screenDump.h"
#include "app/textScreen.h"

SDL_Window* window = nullptr;

namespace {
bool lastBlinkOn = false;
bool lastCursorOn = false;

bool desktopSize(int& width, int& height) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  width = mode.w;
  height = mode.h;
  return true;
}
}  // namespace

void glWindowSize(int& width, int& height) {
  int desktopWidth = 0, desktopHeight = 0;
  width = 640;
  height = 400;
  if (!desktopSize(desktopWidth, desktopHeight)) return;
  // 16:10, about three fifths of the desktop's width.
  width = desktopWidth * 3 / 5;
  height = width * 5 / 8;
}

void softwareWindowSize(int& width, int& height) {
  int desktopWidth = 0, desktopHeight = 0;
  width = 640;
  height = 400;
  if (!desktopSize(desktopWidth, desktopHeight)) return;
  // A whole multiple of the 640 x 400 picture that fits three fifths of the desktop.
  int k = std::min(desktopWidth * 3 / 5 / 640, desktopHeight * 3 / 5 / 400);
  if (k >= 1) {
    width = 640 * k;
    height = 400 * k;
  }
}

void presentScreen(bool onlyIfChanged) {
  uint32_t ticks = SDL_GetTicks();
  bool blinkOn = ticks % 512 < 256;
  bool cursorOn = SDL_GetTicks() % 256 < 128;
  if (onlyIfChanged && blinkOn == lastBlinkOn && cursorOn == lastCursorOn) return;
  if (softwareRenderer) {
    presentSoftware(blinkOn, cursorOn);
  } else {
    presentGl(blinkOn, cursorOn);
  }
  lastBlinkOn = blinkOn;
  lastCursorOn = cursorOn;
  dumpPresentedScreen();
}

void resizeDisplay(int width, int height) {
  windowWidth = width;
  windowHeight = height;
  // The software path's renderer scales its 640 x 400 picture to any window.
  if (!softwareRenderer) resizeGl();
}

void closeDisplay() {
  if (softwareRenderer) {
    closeSoftware();
  } else {
    closeGl();
  }
}
