// The window's event queue as the program's input source.
#pragma once

#include "app/keyboard.h"

KeyCode pollSdlInput();
KeyCode waitForSdlKey();
void useSdlInput();
