// The views that cover the track area with their own key loop (the description editor and the
// quick-key reference): the layout they need, and the replayer kept from drawing over them.
#pragma once

// Switches the track display to the given size and holds back the replayer's redraw of the track
// area. Returns the size it had, for closeFullScreenView.
bool openFullScreenView(bool maximised);
// Lets the replayer draw the track area again and restores the size; the main loop's next pass
// redraws what the view covered.
void closeFullScreenView(bool wasMaximised);
