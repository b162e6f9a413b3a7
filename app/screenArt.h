// Code page 437 conversion and the painter that turns readable text-and-colour rows into cells;
// the fixed screens and panels are written this way in the source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/textScreen.h"

// The code page 437 character for a Unicode code point; '?' when it has none.
uint8_t cp437FromCodePoint(char32_t codePoint);
// The Unicode code point that code page 437 shows for a character.
char32_t codePointFromCp437(uint8_t character);
// A UTF-8 text as code page 437 bytes.
std::string cp437FromUtf8(std::string_view text);

// One colour letter of a picture and the attribute it stands for.
struct ColourKey {
  char letter;
  uint8_t attribute;
};

// Paints `rows` rows of `width` cells: row r takes its characters from text[r] (UTF-8, padded
// with spaces) and its attributes from colours[r], one letter a cell, the last letter repeating
// to the end of the row. A letter missing from keys paints attribute 0x0F.
void paintPicture(ScreenCell* dest, int width, int rows, const char* const* text,
                  const char* const* colours, const ColourKey* keys, int keyCount);
