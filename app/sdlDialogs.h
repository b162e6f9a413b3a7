// The window system's part of the file dialogs: the window that owns them, and the events that
// must not reach the editors while they are open.
#pragma once

#include <cstdint>

// Installs the SDL window's hooks into dialogPlatform (requester/fileDialogs.h).
void useSdlDialogs();
// The window's X11 id (0 on other window systems).
uint64_t sdlNativeWindowId();
