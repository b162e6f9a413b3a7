// Presenting the text screen in the window: the OpenGL path with its optional CRT pass, or the
// software path; the choice is made once at start-up.
#pragma once

#include <SDL.h>

#include <vector>

#include "app/screenChanges.h"

inline constexpr const char* windowTitle = "Volkara ADlib tracker";

extern SDL_Window* window;

bool openGlDisplay();
bool openSoftwareDisplay();
// Draws and shows the screen; with onlyIfChanged, only when a blink phase flipped since the last
// presentation. Either way only when the picture would change (or the window asked to be painted
// again), drawing only the cells that changed, and at most once per refresh of the display.
void presentScreen(bool onlyIfChanged);
// Draws what changed since the last presentation in the given blink phases and shows it; false
// when the picture would stay as it is (nothing is drawn or shown then). No pacing.
bool presentFrame(bool blinkOn, bool cursorOn);
// The window was uncovered: the next presentation shows the picture again, changed or not.
void repaintDisplay();
// The next presentation draws every cell, as if nothing had been shown.
void redrawWholePicture();
void resizeDisplay(int width, int height);
void closeDisplay();

// The start size of the window for each path, from the desktop's size.
void glWindowSize(int& width, int& height);
void softwareWindowSize(int& width, int& height);

// The two paths' drawing, for presentScreen.
void presentGl(const std::vector<CellRect>& changed, bool blinkOn, bool cursorOn);
void presentSoftware(const std::vector<CellRect>& changed, bool blinkOn, bool cursorOn);
void resizeGl();
void closeGl();
void closeSoftware();
