// Stand-ins for the instrument editor's links until that editor is in the program.
#include "editors/editorLinks.h"

bool instrumentItemsMouseClick(int, int) { return false; }
bool instrumentItemsMouseDrag(int, int, int) { return false; }
bool instrumentItemsMouseWheel(int, int, int) { return false; }
bool instrumentNameMouseClick(int, int) { return false; }
void endNameEditing() {}
void resetInstrumentEditorForNewTune() {}
