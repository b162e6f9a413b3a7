// The key table. The row order matters: keypad digits come before the navigation keys that share
// their scan codes, Tab before Ctrl-I and Return before Ctrl-M, so those keys reach their own
// rows. Rows whose commands belong to the editors, the file commands and the replayer hold
// commandNotBuiltYet until those arrive; the comment names the command of each window.
#include "app/keyTable.h"

#include <iterator>

#include "app/hooks.h"
#include "app/playCommands.h"
#include "app/shellCommands.h"
#include "editors/descriptionEditor.h"
#include "editors/orderListEditor.h"
#include "editors/quickKeyReference.h"
#include "midi/midiInput.h"

EditorWindow focusedEditor = patternEditor;

void commandNotBuiltYet(uint16_t) {}

namespace {

constexpr KeyHandler later = commandNotBuiltYet;
}  // namespace

// clang-format off
const KeyBinding keyTable[keyTableRows + 1] = {
    {0x00, 0x1B, 0, {exitProgram, exitProgram, exitProgram}},              //  1 Esc
    {0x4F, 0x31, 0, {toggleChannel, toggleChannel, toggleChannel}},        //  2 Keypad 1
    {0x50, 0x32, 1, {toggleChannel, toggleChannel, toggleChannel}},        //  3 Keypad 2
    {0x51, 0x33, 2, {toggleChannel, toggleChannel, toggleChannel}},        //  4 Keypad 3
    {0x4B, 0x34, 3, {toggleChannel, toggleChannel, toggleChannel}},        //  5 Keypad 4
    {0x4C, 0x35, 4, {toggleChannel, toggleChannel, toggleChannel}},        //  6 Keypad 5
    {0x4D, 0x36, 5, {toggleChannel, toggleChannel, toggleChannel}},        //  7 Keypad 6
    {0x47, 0x37, 6, {toggleChannel, toggleChannel, toggleChannel}},        //  8 Keypad 7
    {0x48, 0x38, 7, {toggleChannel, toggleChannel, toggleChannel}},        //  9 Keypad 8
    {0x49, 0x39, 8, {toggleChannel, toggleChannel, toggleChannel}},        // 10 Keypad 9
    {0x78, 0x00, 0, {toggleChannel, toggleChannel, toggleChannel}},        // 11 Alt-1
    {0x79, 0x00, 1, {toggleChannel, toggleChannel, toggleChannel}},        // 12 Alt-2
    {0x7A, 0x00, 2, {toggleChannel, toggleChannel, toggleChannel}},        // 13 Alt-3
    {0x7B, 0x00, 3, {toggleChannel, toggleChannel, toggleChannel}},        // 14 Alt-4
    {0x7C, 0x00, 4, {toggleChannel, toggleChannel, toggleChannel}},        // 15 Alt-5
    {0x7D, 0x00, 5, {toggleChannel, toggleChannel, toggleChannel}},        // 16 Alt-6
    {0x7E, 0x00, 6, {toggleChannel, toggleChannel, toggleChannel}},        // 17 Alt-7
    {0x7F, 0x00, 7, {toggleChannel, toggleChannel, toggleChannel}},        // 18 Alt-8
    {0x80, 0x00, 8, {toggleChannel, toggleChannel, toggleChannel}},        // 19 Alt-9
    {0x4B, 0x00, 0, {later, later, orderValueDown}},  // 20 Left: patternCursorLeft, instrumentValueDown
    {0x4D, 0x00, 0, {later, later, orderValueUp}},  // 21 Right: patternCursorRight, instrumentValueUp
    {0x48, 0x00, 0, {later, later, orderCursorUp}},  // 22 Up: patternCursorUp, instrumentItemUp
    {0x50, 0x00, 0, {later, later, orderCursorDown}},  // 23 Down: patternCursorDown, instrumentItemDown
    {0x0F, 0x09, 0, {later, later, nullptr}},  // 24 Tab: nextChannel, nextOperator
    {0x0F, 0x00, 0, {later, later, nullptr}},  // 25 Shift-Tab: previousChannel, previousOperator
    {0x52, 0x00, 0, {later, nullptr, insertOrderEntry}},  // 26 Insert: insertPatternLine, -
    {0x53, 0x00, 0, {later, later, deleteOrderEntry}},  // 27 Delete: deletePatternItem, deleteInstrument
    {0x47, 0x00, 0, {later, later, orderHome}},  // 28 Home: patternHome, instrumentHome
    {0x4F, 0x00, 0, {later, later, orderEnd}},  // 29 End: patternEnd, instrumentEnd
    {0x00, 0x2D, 0, {later, later, later}},  // 30 -: previousTrack
    {0x00, 0x3D, 0, {later, later, later}},  // 31 =: nextTrack
    {0x00, 0x2B, 0, {later, later, later}},  // 32 +: nextTrack
    {0x00, 0x5B, 0, {later, later, later}},  // 33 [: previousInstrument
    {0x00, 0x5D, 0, {later, later, later}},  // 34 ]: nextInstrument
    {0x00, 0x2C, 0, {later, later, later}},  // 35 ,: octaveDown
    {0x00, 0x2E, 0, {later, later, later}},  // 36 .: octaveUp
    {0x00, 0x3C, 0, {masterVolumeDown, masterVolumeDown, masterVolumeDown}},  // 37 <
    {0x00, 0x3E, 0, {masterVolumeUp, masterVolumeUp, masterVolumeUp}},        // 38 >
    {0x00, 0x3B, 0, {later, later, later}},  // 39 ;: previousOrder
    {0x00, 0x27, 0, {later, later, later}},  // 40 ': nextOrder
    {0x49, 0x00, 0, {later, nullptr, nullptr}},  // 41 PgUp: pageUp
    {0x51, 0x00, 0, {later, nullptr, nullptr}},  // 42 PgDn: pageDown
    {0x00, 0x20, 0, {later, silenceAll, silenceAll}},  // 43 Space: silenceAndWipeItem, silenceAll, silenceAll
    {0x00, 0x2F, 0, {later, later, later}},  // 44 /: toggleEditMode
    {0x00, 0x60, 0, {later, later, later}},  // 45 `: nextEditor
    {0x00, 0x0C, 0, {later, later, later}},  // 46 Ctrl-L: loadTuneCommand
    {0x00, 0x0F, 1, {later, later, later}},  // 47 Ctrl-O: loadTuneCommand
    {0x00, 0x13, 0, {later, later, later}},  // 48 Ctrl-S: saveTuneCommand
    {0x00, 0x05, 1, {later, later, later}},  // 49 Ctrl-E: saveTuneCommand
    {0x00, 0x07, 0, {later, later, later}},  // 50 Ctrl-G: loadInstrumentCommand
    {0x00, 0x10, 0, {later, later, later}},  // 51 Ctrl-P: saveInstrumentCommand
    {0x00, 0x17, 0, {later, later, later}},  // 52 Ctrl-W: armWavRecording
    {0x3B, 0x00, 0, {later, nullptr, nullptr}},  // 53 F1: markOrCopyRange
    {0x3C, 0x00, 0, {later, nullptr, nullptr}},  // 54 F2: pasteRange
    {0x3D, 0x00, 0, {later, later, nullptr}},  // 55 F3: copyPattern, copyInstrument
    {0x3E, 0x00, 0, {later, later, nullptr}},  // 56 F4: pastePattern, pasteInstrument
    {0x3F, 0x00, 0, {playSong, playSong, playSong}},  // 57 F5
    {0x1C, 0x0D, 0, {playSong, later, playSong}},  // 58 Enter: playSong, enterInstrumentValue, playSong
    {0x40, 0x00, 0, {playPattern, playPattern, playPattern}},  // 59 F6
    {0x00, 0x0A, 0, {playPattern, playPattern, playPattern}},  // 60 Ctrl-Enter (and Ctrl-J)
    {0x41, 0x00, 0, {playFromLine, playFromLine, playFromLine}},  // 61 F7
    {0x42, 0x00, 0, {stopPlaying, stopPlaying, stopPlaying}},  // 62 F8
    {0x43, 0x00, 0, {later, later, later}},  // 63 F9: speedDown
    {0x44, 0x00, 0, {later, later, later}},  // 64 F10: speedUp
    {0x5C, 0x00, 0, {later, later, later}},  // 65 Shift-F9: bpmDown
    {0x5D, 0x00, 0, {later, later, later}},  // 66 Shift-F10: bpmUp
    {0x85, 0x00, 0, {later, nullptr, nullptr}},  // 67 F11: toggleTrackDisplaySize
    {0x86, 0x00, 0, {showHelp, showHelp, showHelp}},  // 68 F12
    {0x00, 0x01, 0, {later, later, later}},  // 69 Ctrl-A: clearTuneCommand
    {0x00, 0x14, 1, {later, later, later}},  // 70 Ctrl-T: clearTuneCommand
    {0x00, 0x04, 0, {editDescription, editDescription, editDescription}},  // 71 Ctrl-D
    {0x00, 0x03, 0, {nullptr, later, nullptr}},  // 72 Ctrl-C: -, copyOperator, -
    {0x00, 0x16, 0, {nullptr, later, nullptr}},  // 73 Ctrl-V: -, pasteOperator, -
    {0x00, 0x12, 0, {later, later, nullptr}},  // 74 Ctrl-R: toggleRiffDisplay, toggleInstrumentRiffDisplay
    {0x00, 0x09, 0, {later, later, later}},  // 75 Ctrl-I (9 from any key but Tab): openInstrumentLibrary
    {0x00, 0x0D, 0, {selectMidiInput, selectMidiInput, selectMidiInput}},  // 76 Ctrl-M (13 from any key but Return)
    {0x00, 0x5C, 0, {nullptr, nullptr, toggleJumpMarker}},  // 77 backslash
    {0x00, 0x2A, 0, {toggleTimerMode, toggleTimerMode, toggleTimerMode}},  // 78 *
    {0x00, 0x3F, 0, {showHelp, showHelp, showHelp}},  // 79 ?
    {0x00, 0x00, 0, {nullptr, nullptr, nullptr}},
};
// clang-format on

static_assert(std::size(keyTable) == keyTableRows + 1);

int findKeyBinding(KeyCode code) {
  uint8_t scan = keyScan(code);
  uint8_t character = keyCharacter(code);
  if (character >= 0x80) return -1;
  for (int row = 0; keyTable[row].scan != 0 || keyTable[row].character != 0; ++row) {
    const KeyBinding& binding = keyTable[row];
    if ((binding.scan == 0 || binding.scan == scan) &&
        (binding.character == 0 || binding.character == character)) {
      return row;
    }
  }
  return -1;
}

bool dispatchKey(KeyCode code) {
  int row = findKeyBinding(code);
  if (row < 0) return false;
  KeyHandler handler = keyTable[row].handlers[focusedEditor];
  if (handler != nullptr) handler(keyTable[row].param);
  return true;
}
