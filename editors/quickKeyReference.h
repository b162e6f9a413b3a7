// The quick-key reference (F12 and '?'): a scrolling page of every key over the large track view,
// and a second page, turned to with TAB, of what every effect does.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "screen/keyCodes.h"
#include "screen/textScreen.h"

inline constexpr int quickKeyReferenceLines = 268;
// Line 0 stays at the top (row 7); lines helpTopLine to helpTopLine + 40 scroll below it.
inline constexpr int helpVisibleLines = 41;
inline constexpr int helpFirstTopLine = 1;
inline constexpr int helpLastTopLine = 226;
inline constexpr int helpBarRow = 7;

using QuickKeyLine = std::array<ScreenCell, screenColumns>;
// The reference text as it is drawn, attributes included.
const std::array<QuickKeyLine, quickKeyReferenceLines>& quickKeyReference();

// The effect page: framed as the key page, the effects of editors/effectReference.h one after
// the other. Its own first scrolling line is kept as the key page's is.
const std::vector<QuickKeyLine>& effectReferencePage();

// The page shown and where each page is scrolled to, kept from one opening to the next for the
// whole run.
enum class HelpPage { keys, effects };
struct HelpScreen {
  uint16_t helpTopLine = helpFirstTopLine;    // the key page's first scrolling line
  uint16_t effectTopLine = helpFirstTopLine;  // the effect page's
  HelpPage helpPage = HelpPage::keys;
};
extern HelpScreen helpScreen;

// The F12 and '?' handler of every editor window: the reference's own key loop until Esc, F12
// or '?'.
void showHelp(uint16_t param);

// The pieces of the loop: drawing the page shown, and one key (false for the keys that leave;
// TAB turns the page).
void drawQuickKeyReference();
bool quickKeyReferenceKey(KeyCode code);
