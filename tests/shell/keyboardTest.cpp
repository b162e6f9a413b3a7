// Key translation: every base code, and the modifier rules with their examples.
#include <gtest/gtest.h>

#include "app/keyboard.h"

namespace {

struct KeyCase {
  SDL_Scancode scancode;
  uint16_t modifiers;
  KeyCode expected;
};

void expectAll(std::initializer_list<KeyCase> cases) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(translateKey(c.scancode, c.modifiers), c.expected)
        << "scancode " << c.scancode << " modifiers " << std::hex << c.modifiers;
  }
}

TEST(TranslateKey, BaseCodes) {
  const KeyCode letters[26] = {0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, 0x2166, 0x2267,
                               0x2368, 0x1769, 0x246A, 0x256B, 0x266C, 0x326D, 0x316E,
                               0x186F, 0x1970, 0x1071, 0x1372, 0x1F73, 0x1474, 0x1675,
                               0x2F76, 0x1177, 0x2D78, 0x1579, 0x2C7A};
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(translateKey(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), 0), letters[i]);
  }
  const KeyCode digits[10] = {0x0231, 0x0332, 0x0433, 0x0534, 0x0635,
                              0x0736, 0x0837, 0x0938, 0x0A39, 0x0B30};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(translateKey(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), 0), digits[i]);
  }
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(translateKey(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), 0), (0x3B + i) << 8);
  }
  const KeyCode keypad[10] = {0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35,
                              0x4D36, 0x4737, 0x4838, 0x4939, 0x5230};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(translateKey(static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i), 0), keypad[i]);
  }
  expectAll({
      {SDL_SCANCODE_RETURN, 0, 0x1C0D},     {SDL_SCANCODE_ESCAPE, 0, 0x011B},
      {SDL_SCANCODE_BACKSPACE, 0, 0x0E08},  {SDL_SCANCODE_TAB, 0, 0x0F09},
      {SDL_SCANCODE_SPACE, 0, 0x3920},      {SDL_SCANCODE_MINUS, 0, 0x0C2D},
      {SDL_SCANCODE_EQUALS, 0, 0x0D3D},     {SDL_SCANCODE_LEFTBRACKET, 0, 0x1A5B},
      {SDL_SCANCODE_RIGHTBRACKET, 0, 0x1B5D}, {SDL_SCANCODE_BACKSLASH, 0, 0x2B5C},
      {SDL_SCANCODE_SEMICOLON, 0, 0x273B},  {SDL_SCANCODE_APOSTROPHE, 0, 0x2827},
      {SDL_SCANCODE_GRAVE, 0, 0x2960},      {SDL_SCANCODE_COMMA, 0, 0x332C},
      {SDL_SCANCODE_PERIOD, 0, 0x342E},     {SDL_SCANCODE_SLASH, 0, 0x352F},
      {SDL_SCANCODE_F11, 0, 0x8500},        {SDL_SCANCODE_F12, 0, 0x8600},
      {SDL_SCANCODE_INSERT, 0, 0x5200},     {SDL_SCANCODE_HOME, 0, 0x4700},
      {SDL_SCANCODE_PAGEUP, 0, 0x4900},     {SDL_SCANCODE_DELETE, 0, 0x5300},
      {SDL_SCANCODE_END, 0, 0x4F00},        {SDL_SCANCODE_PAGEDOWN, 0, 0x5100},
      {SDL_SCANCODE_RIGHT, 0, 0x4D00},      {SDL_SCANCODE_LEFT, 0, 0x4B00},
      {SDL_SCANCODE_DOWN, 0, 0x5000},       {SDL_SCANCODE_UP, 0, 0x4800},
      {SDL_SCANCODE_KP_DIVIDE, 0, 0x352F},  {SDL_SCANCODE_KP_MULTIPLY, 0, 0x372A},
      {SDL_SCANCODE_KP_MINUS, 0, 0x4A2D},   {SDL_SCANCODE_KP_PLUS, 0, 0x4E2B},
      {SDL_SCANCODE_KP_PERIOD, 0, 0x532E},
  });
}

TEST(TranslateKey, KeysWithoutACode) {
  expectAll({
      {SDL_SCANCODE_KP_ENTER, 0, 0}, {SDL_SCANCODE_CAPSLOCK, 0, 0},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0, 0}, {SDL_SCANCODE_SCROLLLOCK, 0, 0},
      {SDL_SCANCODE_PRINTSCREEN, 0, 0}, {SDL_SCANCODE_PAUSE, 0, 0},
      {SDL_SCANCODE_NONUSHASH, 0, 0}, {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 0},
      {SDL_SCANCODE_RCTRL, KMOD_RCTRL, 0}, {SDL_SCANCODE_LGUI, KMOD_LGUI, 0},
      {SDL_SCANCODE_KP_ENTER, KMOD_CTRL, 0}, {SDL_SCANCODE_F13, 0, 0},
      {SDL_SCANCODE_UNKNOWN, 0, 0}, {static_cast<SDL_Scancode>(SDL_NUM_SCANCODES), 0, 0},
  });
}

TEST(TranslateKey, Letters) {
  expectAll({
      {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},  {SDL_SCANCODE_A, KMOD_RSHIFT, 0x1E41},
      {SDL_SCANCODE_L, KMOD_LCTRL, 0x260C},   {SDL_SCANCODE_S, KMOD_RCTRL, 0x1F13},
      {SDL_SCANCODE_S, KMOD_CTRL | KMOD_SHIFT, 0x1F13},
      {SDL_SCANCODE_Z, KMOD_LGUI, 0x2C1A},     {SDL_SCANCODE_A, KMOD_LALT, 0x1E61},
      {SDL_SCANCODE_A, KMOD_CAPS, 0x1E61},     {SDL_SCANCODE_A, KMOD_NUM, 0x1E61},
      {SDL_SCANCODE_I, KMOD_CTRL, 0x1709},     {SDL_SCANCODE_M, KMOD_CTRL, 0x320D},
      {SDL_SCANCODE_J, KMOD_CTRL, 0x240A},
  });
}

TEST(TranslateKey, MainBlockDigits) {
  const char shifted[] = "!@#$%^&*()";
  for (int i = 0; i < 10; ++i) {
    KeyCode base = translateKey(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), 0);
    EXPECT_EQ(translateKey(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), KMOD_LSHIFT),
              (base & 0xFF00) | static_cast<uint8_t>(shifted[i]));
    EXPECT_EQ(translateKey(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), KMOD_LALT),
              (0x78 + i) << 8);
  }
  expectAll({
      {SDL_SCANCODE_1, KMOD_SHIFT, 0x0221},  {SDL_SCANCODE_4, KMOD_SHIFT, 0x0524},
      {SDL_SCANCODE_0, KMOD_RALT, 0x8100},   {SDL_SCANCODE_1, KMOD_LALT, 0x7800},
      {SDL_SCANCODE_1, KMOD_GUI, 0x7800},    {SDL_SCANCODE_1, KMOD_CTRL, 0x0231},
      {SDL_SCANCODE_1, KMOD_ALT | KMOD_SHIFT, 0x7800},
  });
}

TEST(TranslateKey, FunctionKeys) {
  expectAll({
      {SDL_SCANCODE_F1, KMOD_SHIFT, 0x5400},  {SDL_SCANCODE_F9, KMOD_SHIFT, 0x5C00},
      {SDL_SCANCODE_F10, KMOD_SHIFT, 0x5D00}, {SDL_SCANCODE_F9, KMOD_CTRL, 0x6600},
      {SDL_SCANCODE_F9, KMOD_ALT, 0x7000},    {SDL_SCANCODE_F1, KMOD_ALT | KMOD_CTRL, 0x6800},
      {SDL_SCANCODE_F1, KMOD_CTRL | KMOD_SHIFT, 0x5E00},
      {SDL_SCANCODE_F11, KMOD_SHIFT, 0x8700}, {SDL_SCANCODE_F12, KMOD_SHIFT, 0x8800},
      {SDL_SCANCODE_F11, KMOD_CTRL, 0x8900},  {SDL_SCANCODE_F12, KMOD_CTRL, 0x8A00},
      {SDL_SCANCODE_F11, KMOD_ALT, 0x8B00},   {SDL_SCANCODE_F12, KMOD_ALT, 0x8C00},
  });
}

TEST(TranslateKey, ReturnTabAndShiftedPunctuation) {
  expectAll({
      {SDL_SCANCODE_RETURN, KMOD_CTRL, 0x1C0A}, {SDL_SCANCODE_TAB, KMOD_SHIFT, 0x0F00},
      {SDL_SCANCODE_TAB, KMOD_CTRL, 0x0F09},
      {SDL_SCANCODE_APOSTROPHE, KMOD_SHIFT, 0x2822}, {SDL_SCANCODE_COMMA, KMOD_SHIFT, 0x333C},
      {SDL_SCANCODE_MINUS, KMOD_SHIFT, 0x0C5F},  {SDL_SCANCODE_PERIOD, KMOD_SHIFT, 0x343E},
      {SDL_SCANCODE_SLASH, KMOD_SHIFT, 0x353F},  {SDL_SCANCODE_SEMICOLON, KMOD_SHIFT, 0x273A},
      {SDL_SCANCODE_EQUALS, KMOD_SHIFT, 0x0D2B}, {SDL_SCANCODE_LEFTBRACKET, KMOD_SHIFT, 0x1A7B},
      {SDL_SCANCODE_BACKSLASH, KMOD_SHIFT, 0x2B7C},
      {SDL_SCANCODE_RIGHTBRACKET, KMOD_SHIFT, 0x1B7D}, {SDL_SCANCODE_GRAVE, KMOD_SHIFT, 0x297E},
      {SDL_SCANCODE_SPACE, KMOD_SHIFT, 0x3920},  {SDL_SCANCODE_KP_MULTIPLY, KMOD_SHIFT, 0x372A},
      {SDL_SCANCODE_UP, KMOD_SHIFT, 0x4800},
  });
}

TEST(TranslateKey, KeypadGivesDigitsWhateverNumLock) {
  expectAll({
      {SDL_SCANCODE_KP_1, KMOD_NUM, 0x4F31}, {SDL_SCANCODE_KP_1, 0, 0x4F31},
      {SDL_SCANCODE_KP_0, KMOD_NUM, 0x5230}, {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x532E},
  });
}

TEST(TranslateKey, GuiKeyReachesInsertDeleteAndLineFeed) {
  expectAll({
      {SDL_SCANCODE_EQUALS, KMOD_LGUI, 0x5200}, {SDL_SCANCODE_MINUS, KMOD_RGUI, 0x5300},
      {SDL_SCANCODE_RETURN, KMOD_GUI, 0x000A},  {SDL_SCANCODE_EQUALS, KMOD_GUI | KMOD_SHIFT, 0x5200},
  });
}

TEST(KeyCodes, Releases) {
  EXPECT_EQ(releaseCode(0x1E61), 0x00E1);
  EXPECT_EQ(releaseCode(0x3F00), 0x0080);
  EXPECT_TRUE(isRelease(0x00E1));
  EXPECT_TRUE(isRelease(0x0080));
  EXPECT_FALSE(isRelease(0x1E61));
  EXPECT_FALSE(isRelease(0));
  EXPECT_FALSE(isRelease(wheelUpKey));
}

}  // namespace
