// Stand-ins for the order list editor's links until that editor is in the program.
#include "editors/editorLinks.h"

bool orderListMouseClick(int, int) { return false; }
bool orderListMouseDrag(int, int, int) { return false; }
bool orderListMouseWheel(int, int, int) { return false; }
void resetOrderEditorForNewTune() {}
