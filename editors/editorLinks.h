// Connections between editors that live in different files: the mouse targets of the order list
// and the instrument editor, which the screen's mouse targets test in their fixed order, and the
// instrument name editing that every focus change and every click or wheel action ends.
#pragma once

// Order list box. Each returns false when the cell is outside the box.
bool orderListMouseClick(int column, int row);
bool orderListMouseDrag(int column, int row, int steps);
bool orderListMouseWheel(int column, int row, int direction);

// Instrument items (rows 5-19, columns 2-51) and the instrument name (row 3, columns 24-47).
bool instrumentItemsMouseClick(int column, int row);
bool instrumentItemsMouseDrag(int column, int row, int steps);
bool instrumentItemsMouseWheel(int column, int row, int direction);
bool instrumentNameMouseClick(int column, int row);

// Leaves instrument name editing if it is on; does nothing otherwise.
void endNameEditing();

