// The order list editor: the "Order" box of the main screen and the keys of the order window.
#pragma once

#include <cstdint>

// The box: rows 5-19, columns 56-60; the cursor's entry is always on the middle row.
inline constexpr int orderBoxFirstRow = 5;
inline constexpr int orderBoxRows = 15;
inline constexpr int orderBoxCursorRow = 12;
inline constexpr int orderBoxFirstColumn = 56;
inline constexpr int orderBoxLastColumn = 60;

// Draws the 15 rows around orderPosition; nothing while the large track view covers the box.
void drawOrderList();

// Key handlers of the order window. The cursor moves select the entry's pattern from line 0
// unless a riff is shown; the value keys keep patterns and jump targets within 0-99; insert and
// delete are refused while a song plays.
void orderCursorUp(uint16_t param);
void orderCursorDown(uint16_t param);
void orderValueDown(uint16_t param);
void orderValueUp(uint16_t param);
void insertOrderEntry(uint16_t param);
void deleteOrderEntry(uint16_t param);
void orderHome(uint16_t param);
void orderEnd(uint16_t param);
void toggleJumpMarker(uint16_t param);
