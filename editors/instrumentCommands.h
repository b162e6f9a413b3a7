// CTRL-G and CTRL-P: loading the current instrument from an instrument file and saving it to one.
// The file name comes from the file requester or the system's dialogs through the hooks below
// (connected at start-up; tests answer them directly), or from the prompt box without them.
#pragma once

#include <cstddef>
#include <cstdint>

struct InstrumentCommandHooks {
  // Puts the chosen file's path (NUL-terminated) into path; false when cancelled. systemDialog:
  // the system's open or save dialog (SHIFT held), else the text requester.
  bool (*askInstrumentPath)(bool save, bool systemDialog, char* path, size_t size) = nullptr;
};
extern InstrumentCommandHooks instrumentCommandHooks;

inline constexpr char instrumentFileLabel[] = "Instrument file:";

void loadInstrumentCommand(uint16_t param);
void saveInstrumentCommand(uint16_t param);

// What the hooks do while they are not connected.
bool askInstrumentPathInPrompt(bool save, bool systemDialog, char* path, size_t size);
