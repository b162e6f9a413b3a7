// Stand-ins for the pattern editor's links until that editor is in the program.
#include <algorithm>

#include "app/textScreen.h"
#include "audio/audioOutput.h"
#include "editors/editorLinks.h"
#include "replayer/replayer.h"

// The two layouts without the pattern editor's own drawing, which the next pass adds: the large
// view moves the file name box up to row 3, the normal view brings it back to row 22.
void setTrackDisplayMaximised(bool on) {
  if (on == trackDisplayMaximised) return;
  {
    AudioStateLock lock;  // the replayer reads the layout
    trackDisplayMaximised = on;
  }
  constexpr int nameColumn = 52, nameWidth = 26;
  ScreenCell name[nameWidth];
  const int from = on ? 22 : 3;
  std::copy_n(&textScreen.at(nameColumn, from), nameWidth, name);
  if (on) {
    std::copy_n(&mainScreenCopy.at(0, 21), 5 * screenColumns, &textScreen.at(0, 2));
  } else {
    std::copy_n(&mainScreenCopy.at(0, 2), 25 * screenColumns, &textScreen.at(0, 2));
  }
  std::copy_n(name, nameWidth, &textScreen.at(nameColumn, on ? 3 : 22));
}
