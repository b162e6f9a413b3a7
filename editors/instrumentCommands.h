// CTRL-G and CTRL-P: loading the current instrument from an instrument file and saving it to one.
// The file name comes from the file requester or the system's dialogs through the hooks below
// (connected at start-up; tests answer them directly), or from the prompt box without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tune/tune.h"

struct InstrumentCommandHooks {
  // Puts the chosen file's path (NUL-terminated) into path; false when cancelled. systemDialog:
  // the system's open or save dialog (SHIFT held), else the text requester.
  bool (*askInstrumentPath)(bool save, bool systemDialog, char* path, size_t size) = nullptr;
};
extern InstrumentCommandHooks instrumentCommandHooks;

inline constexpr char instrumentFileLabel[] = "Instrument file:";

void loadInstrumentCommand(uint16_t param);
void saveInstrumentCommand(uint16_t param);

// The file's path through the hook (the system's dialog while SHIFT is held), after the track
// display returned to its normal size; false when cancelled.
bool chooseInstrumentPath(bool save, char* path, size_t size);

// Listening to other instruments in the current one and coming back: a full copy, riff included,
// and its return, which keeps the target's own riff allocation (the riff view may show it) and
// copies the kept grid into it. The return takes the audio state lock.
void keepInstrumentCopy(const Instrument& source, Instrument& kept);
void restoreInstrumentCopy(const Instrument& kept, Instrument& target);

// A command that lets the user listen to other instruments in the current one (the bank chooser,
// the library) changes it directly while it runs; what it leaves there becomes one undoable step.
// Made before the first preview, finished after the last.
class InstrumentTake {
 public:
  InstrumentTake();
  void finish(std::string_view name);

 private:
  int number_;
  Instrument before_;
};

// What the hooks do while they are not connected.
bool askInstrumentPathInPrompt(bool save, bool systemDialog, char* path, size_t size);
