// The key table. The row order matters: keypad digits come before the navigation keys that share
// their scan codes, Tab before Ctrl-I and Return before Ctrl-M, so those keys reach their own
// rows. The handler columns are the pattern editor, the instrument editor and the order list;
// nullptr: the key does nothing in that window.
#include "app/keyTable.h"

#include <iterator>

#include "app/fileCommands.h"
#include "app/playCommands.h"
#include "screen/playback.h"
#include "app/shellCommands.h"
#include "app/undoCommands.h"
#include "app/vgmExport.h"
#include "editors/descriptionEditor.h"
#include "app/instrumentFileCommands.h"
#include "screen/instrumentTake.h"
#include "editors/instrumentEditor.h"
#include "editors/orderListEditor.h"
#include "editors/patternCommands.h"
#include "editors/quickKeyReference.h"
#include "editors/riffView.h"
#include "librarian/librarianScreen.h"
#include "midi/midiInput.h"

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
    {0x4B, 0x00, 0, {patternCursorLeft, instrumentValueDown, orderValueDown}},  // 20 Left
    {0x4D, 0x00, 0, {patternCursorRight, instrumentValueUp, orderValueUp}},  // 21 Right
    {0x48, 0x00, 0, {patternCursorUp, instrumentItemUp, orderCursorUp}},  // 22 Up
    {0x50, 0x00, 0, {patternCursorDown, instrumentItemDown, orderCursorDown}},  // 23 Down
    {0x0F, 0x09, 0, {nextChannel, nextOperator, nullptr}},  // 24 Tab
    {0x0F, 0x00, 0, {previousChannel, previousOperator, nullptr}},  // 25 Shift-Tab
    {0x52, 0x00, 0, {insertPatternLine, nullptr, insertOrderEntry}},  // 26 Insert
    {0x53, 0x00, 0, {deletePatternItem, deleteInstrument, deleteOrderEntry}},  // 27 Delete
    {0x47, 0x00, 0, {patternHome, instrumentHome, orderHome}},  // 28 Home
    {0x4F, 0x00, 0, {patternEnd, instrumentEnd, orderEnd}},  // 29 End
    {0x00, 0x2D, 0, {previousTrack, previousTrack, previousTrack}},  // 30 -
    {0x00, 0x3D, 0, {nextTrack, nextTrack, nextTrack}},  // 31 =
    {0x00, 0x2B, 0, {nextTrack, nextTrack, nextTrack}},  // 32 +
    {0x00, 0x5B, 0, {previousInstrument, previousInstrument, previousInstrument}},  // 33 [
    {0x00, 0x5D, 0, {nextInstrument, nextInstrument, nextInstrument}},  // 34 ]
    {0x00, 0x2C, 0, {octaveDown, octaveDown, octaveDown}},  // 35 ,
    {0x00, 0x2E, 0, {octaveUp, octaveUp, octaveUp}},  // 36 .
    {0x00, 0x3C, 0, {masterVolumeDown, masterVolumeDown, masterVolumeDown}},  // 37 <
    {0x00, 0x3E, 0, {masterVolumeUp, masterVolumeUp, masterVolumeUp}},  // 38 >
    {0x00, 0x3B, 0, {previousOrder, previousOrder, previousOrder}},  // 39 ;
    {0x00, 0x27, 0, {nextOrder, nextOrder, nextOrder}},  // 40 '
    {0x49, 0x00, 0, {pageUp, nullptr, nullptr}},  // 41 PgUp
    {0x51, 0x00, 0, {pageDown, nullptr, nullptr}},  // 42 PgDn
    {0x00, 0x20, 0, {silenceAndWipeItem, silenceAll, silenceAll}},  // 43 Space
    {0x00, 0x2F, 0, {toggleEditMode, toggleEditMode, toggleEditMode}},  // 44 /
    {0x00, 0x60, 0, {nextEditor, nextEditor, nextEditor}},  // 45 `
    {0x00, 0x0C, 0, {loadTuneCommand, loadTuneCommand, loadTuneCommand}},  // 46 Ctrl-L
    {0x00, 0x0F, 1, {loadTuneCommand, loadTuneCommand, loadTuneCommand}},  // 47 Ctrl-O
    {0x00, 0x13, 0, {saveTuneCommand, saveTuneCommand, saveTuneCommand}},  // 48 Ctrl-S
    {0x00, 0x05, 1, {saveTuneCommand, saveTuneCommand, saveTuneCommand}},  // 49 Ctrl-E
    {0x00, 0x07, 0, {loadInstrumentCommand, loadInstrumentCommand, loadInstrumentCommand}},  // 50 Ctrl-G
    {0x00, 0x10, 0, {saveInstrumentCommand, saveInstrumentCommand, saveInstrumentCommand}},  // 51 Ctrl-P
    {0x00, 0x17, 0, {armWavRecording, armWavRecording, armWavRecording}},  // 52 Ctrl-W
    {0x3B, 0x00, 0, {markOrCopyRange, nullptr, nullptr}},  // 53 F1
    {0x3C, 0x00, 0, {pasteRange, nullptr, nullptr}},  // 54 F2
    {0x3D, 0x00, 0, {copyPattern, copyInstrument, nullptr}},  // 55 F3
    {0x3E, 0x00, 0, {pastePattern, pasteInstrument, nullptr}},  // 56 F4
    {0x3F, 0x00, 0, {playSong, playSong, playSong}},  // 57 F5
    {0x1C, 0x0D, 0, {playSong, enterInstrumentValue, playSong}},  // 58 Enter
    {0x40, 0x00, 0, {playPattern, playPattern, playPattern}},  // 59 F6
    {0x00, 0x0A, 0, {playPattern, playPattern, playPattern}},  // 60 Ctrl-Enter (and Ctrl-J)
    {0x41, 0x00, 0, {playFromLine, playFromLine, playFromLine}},  // 61 F7
    {0x42, 0x00, 0, {stopPlaying, stopPlaying, stopPlaying}},  // 62 F8
    {0x43, 0x00, 0, {speedDown, speedDown, speedDown}},  // 63 F9
    {0x44, 0x00, 0, {speedUp, speedUp, speedUp}},  // 64 F10
    {0x5C, 0x00, 0, {bpmDown, bpmDown, bpmDown}},  // 65 Shift-F9
    {0x5D, 0x00, 0, {bpmUp, bpmUp, bpmUp}},  // 66 Shift-F10
    {0x85, 0x00, 0, {toggleTrackDisplaySize, nullptr, nullptr}},  // 67 F11
    {0x86, 0x00, 0, {showHelp, showHelp, showHelp}},  // 68 F12
    {0x00, 0x01, 0, {clearTuneCommand, clearTuneCommand, clearTuneCommand}},  // 69 Ctrl-A
    {0x00, 0x14, 1, {clearTuneCommand, clearTuneCommand, clearTuneCommand}},  // 70 Ctrl-T
    {0x00, 0x04, 0, {editDescription, editDescription, editDescription}},  // 71 Ctrl-D
    {0x00, 0x03, 0, {nullptr, copyOperator, nullptr}},  // 72 Ctrl-C
    {0x00, 0x16, 0, {nullptr, pasteOperator, nullptr}},  // 73 Ctrl-V
    {0x00, 0x12, 0, {toggleRiffDisplay, toggleInstrumentRiffDisplay, nullptr}},  // 74 Ctrl-R
    {0x00, 0x09, 0, {openInstrumentLibrary, openInstrumentLibrary, openInstrumentLibrary}},  // 75 Ctrl-I (9 from any key but Tab)
    {0x00, 0x0D, 0, {selectMidiInput, selectMidiInput, selectMidiInput}},  // 76 Ctrl-M (13 from any key but Return)
    {0x00, 0x5C, 0, {nullptr, nullptr, toggleJumpMarker}},  // 77 backslash
    {0x00, 0x2A, 0, {toggleTimerMode, toggleTimerMode, toggleTimerMode}},  // 78 *
    {0x00, 0x3F, 0, {showHelp, showHelp, showHelp}},  // 79 ?
    {0x00, 0x18, 0, {exportVgmCommand, exportVgmCommand, exportVgmCommand}},  // 80 Ctrl-X
    {0x00, 0x1A, 0, {undoCommand, undoCommand, undoCommand}},  // 81 Ctrl-Z (with Shift: redo)
    {0x00, 0x19, 0, {redoCommand, redoCommand, redoCommand}},  // 82 Ctrl-Y
    {0x10, 0x00, 0, {transposeBlockUp, nullptr, nullptr}, true},  // 83 Alt-Q (with Shift: octave)
    {0x1E, 0x00, 0, {transposeBlockDown, nullptr, nullptr}, true},  // 84 Alt-A (with Shift: octave)
    {0x24, 0x00, 0, {interpolateBlock, nullptr, nullptr}, true},  // 85 Alt-J
    {0x1F, 0x00, 0, {setBlockInstrument, nullptr, nullptr}, true},  // 86 Alt-S
    {0x2C, 0x00, 0, {cutBlock, nullptr, nullptr}, true},  // 87 Alt-Z
    {0x21, 0x00, 0, {expandBlockLines, nullptr, nullptr}, true},  // 88 Alt-F
    {0x22, 0x00, 0, {shrinkBlockLines, nullptr, nullptr}, true},  // 89 Alt-G
    {0x70, 0x00, 0, {muteCursorChannel, nullptr, nullptr}},  // 90 Alt-F9
    {0x71, 0x00, 0, {soloCursorChannel, nullptr, nullptr}},  // 91 Alt-F10
    {0x00, 0x0B, 0, {togglePercussion, togglePercussion, togglePercussion}},  // 92 Ctrl-K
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
        (binding.character == character ||
         (binding.character == 0 && !binding.characterExact))) {
      return row;
    }
  }
  return -1;
}

bool dispatchKey(KeyCode code) {
  int row = findKeyBinding(code);
  if (row < 0) return false;
  KeyHandler handler = keyTable[row].handlers[patternEditing.focusedEditor];
  if (handler != nullptr) handler(keyTable[row].param);
  return true;
}
