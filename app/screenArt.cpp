// Code page 437 conversion and the text-and-colour painter for the fixed screens.
#include "app/screenArt.h"

#include <algorithm>

namespace {

// What code page 437 shows for 0x80-0xFF.
constexpr char32_t upperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// What code page 437 shows for the control codes 1-31 (0 is blank).
constexpr char32_t controlPictures[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Decodes one UTF-8 sequence at text[pos], advancing pos; malformed bytes read as themselves.
char32_t nextCodePoint(std::string_view text, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (pos + length > text.size()) length = 1;
  char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) codePoint = codePoint << 6 | (byte(pos + i) & 0x3F);
  pos += length;
  return codePoint;
}

}  // namespace

uint8_t cp437FromCodePoint(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<uint8_t>(codePoint);
  if (codePoint == 0x2302) return 0x7F;
  for (int i = 0; i < 128; ++i) {
    if (upperHalf[i] == codePoint) return static_cast<uint8_t>(0x80 + i);
  }
  for (int i = 1; i < 32; ++i) {
    if (controlPictures[i] == codePoint) return static_cast<uint8_t>(i);
  }
  return '?';
}

char32_t codePointFromCp437(uint8_t character) {
  if (character < 32) return controlPictures[character];
  if (character == 0x7F) return 0x2302;
  if (character < 0x80) return character;
  return upperHalf[character - 0x80];
}

std::string cp437FromUtf8(std::string_view text) {
  std::string result;
  for (size_t pos = 0; pos < text.size();) {
    result += static_cast<char>(cp437FromCodePoint(nextCodePoint(text, pos)));
  }
  return result;
}

void paintPicture(ScreenCell* dest, int width, int rows, const char* const* text,
                  const char* const* colours, const ColourKey* keys, int keyCount) {
  for (int row = 0; row < rows; ++row) {
    std::string characters = cp437FromUtf8(text[row]);
    std::string_view letters = colours[row];
    for (int column = 0; column < width; ++column) {
      char character = column < static_cast<int>(characters.size()) ? characters[column] : ' ';
      char letter = letters.empty() ? ' ' : letters[std::min<size_t>(column, letters.size() - 1)];
      uint8_t attribute = 0x0F;
      for (int k = 0; k < keyCount; ++k) {
        if (keys[k].letter == letter) attribute = keys[k].attribute;
      }
      dest[row * width + column] = makeCell(static_cast<uint8_t>(character), attribute);
    }
  }
}
