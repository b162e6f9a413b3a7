// CTRL-G and CTRL-P: loading the current instrument from an instrument file and saving it to one.
// The file name comes from the file requester or the system's dialogs through the hooks below;
// until those are connected a name is asked for in the prompt box.
#pragma once

#include <cstddef>
#include <cstdint>

struct InstrumentCommandHooks {
  // Puts the chosen file's path (NUL-terminated) into path; false when cancelled. systemDialog:
  // the system's open or save dialog (SHIFT held), else the text requester.
  bool (*askInstrumentPath)(bool save, bool systemDialog, char* path, size_t size) = nullptr;
  // True when the path names no existing file or the user agrees to replace it.
  bool (*confirmOverwrite)(const char* path) = nullptr;
  // The large track view on or off (the commands need the normal layout's upper screen).
  void (*setTrackDisplayMaximised)(bool maximised) = nullptr;
};
extern InstrumentCommandHooks instrumentCommandHooks;

inline constexpr char instrumentFileLabel[] = "Instrument file:";
inline constexpr char overwriteQuestion[] = "File already exists.  OVERWRITE [y/n]?";

void loadInstrumentCommand(uint16_t param);
void saveInstrumentCommand(uint16_t param);

// What the hooks do while they are not connected.
bool askInstrumentPathInPrompt(bool save, bool systemDialog, char* path, size_t size);
bool confirmOverwriteInPrompt(const char* path);
void setTrackDisplayMaximisedPlainly(bool maximised);
// Through the hook or its stand-in.
void setTrackDisplaySize(bool maximised);
