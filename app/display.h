// Presenting the text screen in the window: the OpenGL path with its optional CRT pass, or the
// software path; the choice is made once at start-up.
#pragma once

#include <SDL.h>

inline constexpr const char* windowTitle = "Volkara ADlib tracker";

extern SDL_Window* window;

bool openGlDisplay();
bool openSoftwareDisplay();
// Draws and shows the screen; with onlyIfChanged, only when a blink phase flipped since the last
// presentation.
void presentScreen(bool onlyIfChanged);
void resizeDisplay(int width, int height);
void closeDisplay();

// The start size of the window for each path, from the desktop's size.
void glWindowSize(int& width, int& height);
void softwareWindowSize(int& width, int& height);

// The two paths' drawing, for presentScreen.
void presentGl(bool blinkOn, bool cursorOn);
void presentSoftware(bool blinkOn, bool cursorOn);
void resizeGl();
void closeGl();
void closeSoftware();
