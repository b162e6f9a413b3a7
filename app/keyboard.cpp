// Key translation: scancode to the unshifted US-layout BIOS code, then the modifiers.
#include "app/keyboard.h"

#include <array>

namespace {

enum class KeyGroup : uint8_t { other, letter, mainDigit, functionKey, function11, enter, tab };

struct BaseKey {
  SDL_Scancode scancode;
  KeyCode code;
  KeyGroup group;
};

using G = KeyGroup;

constexpr BaseKey baseKeys[] = {
    {SDL_SCANCODE_A, 0x1E61, G::letter},      {SDL_SCANCODE_B, 0x3062, G::letter},
    {SDL_SCANCODE_C, 0x2E63, G::letter},      {SDL_SCANCODE_D, 0x2064, G::letter},
    {SDL_SCANCODE_E, 0x1265, G::letter},      {SDL_SCANCODE_F, 0x2166, G::letter},
    {SDL_SCANCODE_G, 0x2267, G::letter},      {SDL_SCANCODE_H, 0x2368, G::letter},
    {SDL_SCANCODE_I, 0x1769, G::letter},      {SDL_SCANCODE_J, 0x246A, G::letter},
    {SDL_SCANCODE_K, 0x256B, G::letter},      {SDL_SCANCODE_L, 0x266C, G::letter},
    {SDL_SCANCODE_M, 0x326D, G::letter},      {SDL_SCANCODE_N, 0x316E, G::letter},
    {SDL_SCANCODE_O, 0x186F, G::letter},      {SDL_SCANCODE_P, 0x1970, G::letter},
    {SDL_SCANCODE_Q, 0x1071, G::letter},      {SDL_SCANCODE_R, 0x1372, G::letter},
    {SDL_SCANCODE_S, 0x1F73, G::letter},      {SDL_SCANCODE_T, 0x1474, G::letter},
    {SDL_SCANCODE_U, 0x1675, G::letter},      {SDL_SCANCODE_V, 0x2F76, G::letter},
    {SDL_SCANCODE_W, 0x1177, G::letter},      {SDL_SCANCODE_X, 0x2D78, G::letter},
    {SDL_SCANCODE_Y, 0x1579, G::letter},      {SDL_SCANCODE_Z, 0x2C7A, G::letter},
    {SDL_SCANCODE_1, 0x0231, G::mainDigit},   {SDL_SCANCODE_2, 0x0332, G::mainDigit},
    {SDL_SCANCODE_3, 0x0433, G::mainDigit},   {SDL_SCANCODE_4, 0x0534, G::mainDigit},
    {SDL_SCANCODE_5, 0x0635, G::mainDigit},   {SDL_SCANCODE_6, 0x0736, G::mainDigit},
    {SDL_SCANCODE_7, 0x0837, G::mainDigit},   {SDL_SCANCODE_8, 0x0938, G::mainDigit},
    {SDL_SCANCODE_9, 0x0A39, G::mainDigit},   {SDL_SCANCODE_0, 0x0B30, G::mainDigit},
    {SDL_SCANCODE_RETURN, 0x1C0D, G::enter},  {SDL_SCANCODE_ESCAPE, 0x011B, G::other},
    {SDL_SCANCODE_BACKSPACE, 0x0E08, G::other}, {SDL_SCANCODE_TAB, 0x0F09, G::tab},
    {SDL_SCANCODE_SPACE, 0x3920, G::other},   {SDL_SCANCODE_MINUS, 0x0C2D, G::other},
    {SDL_SCANCODE_EQUALS, 0x0D3D, G::other},  {SDL_SCANCODE_LEFTBRACKET, 0x1A5B, G::other},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B5D, G::other}, {SDL_SCANCODE_BACKSLASH, 0x2B5C, G::other},
    {SDL_SCANCODE_SEMICOLON, 0x273B, G::other}, {SDL_SCANCODE_APOSTROPHE, 0x2827, G::other},
    {SDL_SCANCODE_GRAVE, 0x2960, G::other},   {SDL_SCANCODE_COMMA, 0x332C, G::other},
    {SDL_SCANCODE_PERIOD, 0x342E, G::other},  {SDL_SCANCODE_SLASH, 0x352F, G::other},
    {SDL_SCANCODE_F1, 0x3B00, G::functionKey}, {SDL_SCANCODE_F2, 0x3C00, G::functionKey},
    {SDL_SCANCODE_F3, 0x3D00, G::functionKey}, {SDL_SCANCODE_F4, 0x3E00, G::functionKey},
    {SDL_SCANCODE_F5, 0x3F00, G::functionKey}, {SDL_SCANCODE_F6, 0x4000, G::functionKey},
    {SDL_SCANCODE_F7, 0x4100, G::functionKey}, {SDL_SCANCODE_F8, 0x4200, G::functionKey},
    {SDL_SCANCODE_F9, 0x4300, G::functionKey}, {SDL_SCANCODE_F10, 0x4400, G::functionKey},
    {SDL_SCANCODE_F11, 0x8500, G::function11}, {SDL_SCANCODE_F12, 0x8600, G::function11},
    {SDL_SCANCODE_INSERT, 0x5200, G::other},  {SDL_SCANCODE_HOME, 0x4700, G::other},
    {SDL_SCANCODE_PAGEUP, 0x4900, G::other},  {SDL_SCANCODE_DELETE, 0x5300, G::other},
    {SDL_SCANCODE_END, 0x4F00, G::other},     {SDL_SCANCODE_PAGEDOWN, 0x5100, G::other},
    {SDL_SCANCODE_RIGHT, 0x4D00, G::other},   {SDL_SCANCODE_LEFT, 0x4B00, G::other},
    {SDL_SCANCODE_DOWN, 0x5000, G::other},    {SDL_SCANCODE_UP, 0x4800, G::other},
    // The keypad gives its digits whatever the Num Lock state.
    {SDL_SCANCODE_KP_DIVIDE, 0x352F, G::other}, {SDL_SCANCODE_KP_MULTIPLY, 0x372A, G::other},
    {SDL_SCANCODE_KP_MINUS, 0x4A2D, G::other}, {SDL_SCANCODE_KP_PLUS, 0x4E2B, G::other},
    {SDL_SCANCODE_KP_1, 0x4F31, G::other},    {SDL_SCANCODE_KP_2, 0x5032, G::other},
    {SDL_SCANCODE_KP_3, 0x5133, G::other},    {SDL_SCANCODE_KP_4, 0x4B34, G::other},
    {SDL_SCANCODE_KP_5, 0x4C35, G::other},    {SDL_SCANCODE_KP_6, 0x4D36, G::other},
    {SDL_SCANCODE_KP_7, 0x4737, G::other},    {SDL_SCANCODE_KP_8, 0x4838, G::other},
    {SDL_SCANCODE_KP_9, 0x4939, G::other},    {SDL_SCANCODE_KP_0, 0x5230, G::other},
    {SDL_SCANCODE_KP_PERIOD, 0x532E, G::other},
};

struct BaseTable {
  KeyCode code[SDL_NUM_SCANCODES] = {};
  KeyGroup group[SDL_NUM_SCANCODES] = {};
};

constexpr BaseTable buildBaseTable() {
  BaseTable table;
  for (const BaseKey& key : baseKeys) {
    table.code[key.scancode] = key.code;
    table.group[key.scancode] = key.group;
  }
  return table;
}

constexpr BaseTable baseTable = buildBaseTable();

constexpr char shiftedDigits[] = ")!@#$%^&*(";

uint8_t shiftedCharacter(uint8_t character) {
  switch (character) {
    case '\'': return '"';
    case ',': return '<';
    case '-': return '_';
    case '.': return '>';
    case '/': return '?';
    case ';': return ':';
    case '=': return '+';
    case '[': return '{';
    case '\\': return '|';
    case ']': return '}';
    case '`': return '~';
    default: return character;
  }
}

KeyCode withScan(KeyCode code, int scan) { return static_cast<KeyCode>(scan << 8 | (code & 0xFF)); }
KeyCode withCharacter(KeyCode code, int character) {
  return static_cast<KeyCode>((code & 0xFF00) | character);
}

}  // namespace

KeyCode translateKey(SDL_Scancode scancode, uint16_t modifiers) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return noKey;
  KeyCode code = baseTable.code[scancode];
  if (code == noKey) return noKey;
  KeyGroup group = baseTable.group[scancode];
  bool shift = (modifiers & KMOD_SHIFT) != 0;
  bool ctrl = (modifiers & KMOD_CTRL) != 0;
  bool alt = (modifiers & KMOD_ALT) != 0;
  bool gui = (modifiers & KMOD_GUI) != 0;
  uint8_t scan = keyScan(code);
  uint8_t character = keyCharacter(code);

  switch (group) {
    case G::letter:
      if (ctrl || gui) return withCharacter(code, character - 0x60);
      if (shift) return withCharacter(code, character - 0x20);
      return code;
    case G::mainDigit:
      if (alt || gui) {
        code = static_cast<KeyCode>((scan + 0x76) << 8);
      } else if (shift) {
        int digit = character - '0';
        return withCharacter(code, static_cast<uint8_t>(shiftedDigits[digit]));
      } else {
        return code;
      }
      break;
    case G::functionKey:
      if (alt) code = withScan(code, scan + 0x2D);
      else if (ctrl) code = withScan(code, scan + 0x23);
      else if (shift) code = withScan(code, scan + 0x19);
      break;
    case G::function11:
      if (alt) code = withScan(code, scan + 6);
      else if (ctrl) code = withScan(code, scan + 4);
      else if (shift) code = withScan(code, scan + 2);
      break;
    case G::enter:
      if (ctrl) code = withCharacter(code, 0x0A);
      break;
    case G::tab:
      if (shift) code = withCharacter(code, 0);
      break;
    case G::other:
      if (shift) code = withCharacter(code, shiftedCharacter(character));
      break;
  }
  // The GUI key turns = and - into Insert and Delete and Return into a bare line feed, the way
  // keyboards without those keys reach them.
  if (gui) {
    if (scancode == SDL_SCANCODE_EQUALS) return 0x5200;
    if (scancode == SDL_SCANCODE_MINUS) return 0x5300;
    if (scancode == SDL_SCANCODE_RETURN) return 0x000A;
  }
  return code;
}
