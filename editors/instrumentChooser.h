// Choosing one instrument of a bank file (IBK, OP2, WOPL) for the current instrument: a list over
// the lower half of the screen in which moving plays each instrument as the current one, as the
// librarian does, note keys play it, ENTER keeps it and ESC brings the old instrument back.
#pragma once

#include <string_view>
#include <vector>

#include "tune/foreignInstruments.h"

// The title names the file; true when ENTER kept an instrument. Runs its own key loop.
bool chooseBankInstrument(std::string_view fileName, const InstrumentFileContent& bank);
