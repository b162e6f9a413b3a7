// Undo and redo of tune changes from the keyboard: CTRL-Z undoes, CTRL-Y and CTRL-SHIFT-Z redo.
// The cursor goes back to where the change was made and the status line names it.
#pragma once

#include <cstdint>
#include <string_view>

#include "tune/edits.h"

inline constexpr std::string_view nothingToUndoMessage = "Nothing to undo";
inline constexpr std::string_view nothingToRedoMessage = "Nothing to redo";

// CTRL-Z; with Shift held it redoes.
void undoCommand(uint16_t param);
// CTRL-Y.
void redoCommand(uint16_t param);

// The editor window and the instrument item shown go with every change into the history.
void installEditViewSource();
// Puts the editor focus, the instrument item and the cursor back to where a change was made.
// While a song plays the play position stays where the song has it.
void restoreEditPlace(const EditPlace& place);
