// The tune model: new tune, instrument clearing, instrument riff memory and the BPM.
#include "tune/tune.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

Tune tune;
Selection selection;
TuneListener* tuneListener = nullptr;

const bool carrierTable[7][4] = {
    {true, false, false, false},  // 0
    {true, true, false, false},   // 1
    {true, false, false, false},  // 2
    {true, false, false, true},   // 3
    {true, false, true, false},   // 4
    {true, false, true, true},    // 5
    {true, true, true, true},     // 6
};

std::string_view drumName(int kind) {
  static constexpr std::string_view names[] = {"none",       "bass drum", "snare drum", "tom",
                                               "top cymbal", "hi-hat"};
  return isDrumKind(kind) ? names[kind] : names[0];
}

DrumKind drumPartner(int kind) {
  switch (kind) {
    case drumSnare: return drumHiHat;
    case drumHiHat: return drumSnare;
    case drumTom: return drumCymbal;
    case drumCymbal: return drumTom;
    default: return drumNone;
  }
}

bool isCarrier(const InstrumentSettings& instrument, int op) {
  if (instrument.algorithm >= midiAlgorithm || op < 0 || op > 3) return false;
  if (instrument.drumKind() != drumNone) return op == 0;
  return carrierTable[instrument.algorithm][op];
}

bool Grid::allZero() const {
  static const Grid zero;
  return std::memcmp(items.data(), zero.items.data(), sizeof items) == 0;
}

bool Grid::hasItems() const {
  if (allZero()) return false;
  return std::any_of(items.begin(), items.end(),
                     [](const PatternItem& item) { return !item.empty(); });
}

bool operator==(const OperatorSettings& a, const OperatorSettings& b) {
  return a.tremolo == b.tremolo && a.vibrato == b.vibrato && a.sustaining == b.sustaining &&
         a.scaleRate == b.scaleRate && a.multiplier == b.multiplier &&
         a.scaleLevel == b.scaleLevel && a.volume == b.volume && a.attack == b.attack &&
         a.decay == b.decay && a.sustain == b.sustain && a.release == b.release &&
         a.waveType == b.waveType;
}

bool isAudible(const Instrument& instrument) {
  if (instrument.algorithm >= midiAlgorithm) return true;
  for (int op = 0; op < 4; ++op) {
    if (isCarrier(instrument, op) && instrument.operators[op].volume > 0) return true;
  }
  return false;
}

bool isCleared(const Instrument& instrument) {
  if (instrument.riff) return false;
  // The name counts by its text, whatever the bytes past its length hold.
  InstrumentSettings settings = instrument;
  const InstrumentSettings cleared;
  if (settings.nameText() != cleared.nameText()) return false;
  std::copy(std::begin(cleared.name), std::end(cleared.name), settings.name);
  return settings == cleared;
}

void dropInstrumentRiff(Instrument& instrument) {
  if (!instrument.riff) return;
  // A keyboard-played note may still run this riff on the audio thread; stop it before freeing.
  if (tuneListener) tuneListener->instrumentRiffReleased(instrument);
  if (tune.blocks[instrumentRiffSlot] == instrument.riff.get())
    tune.blocks[instrumentRiffSlot] = nullptr;
  instrument.riff.reset();
}

bool ensureInstrumentRiff(Instrument& instrument) {
  if (instrument.riff) return true;
  instrument.riff.reset(new (std::nothrow) Riff());
  return instrument.riff != nullptr;
}

void clearInstrument(Instrument& instrument) {
  dropInstrumentRiff(instrument);
  // A new instrument's settings (the name's unused bytes zero).
  static_cast<InstrumentSettings&>(instrument) = InstrumentSettings{};
}

void replaceInstrument(Instrument& target, Instrument& source) {
  if (&target == &source) return;
  // The instrument riff view stays open over an instrument that is replaced (loaded from a file,
  // previewed in the librarian): it goes on with the new riff, or with an empty one when the new
  // instrument brings none, so that what is typed there still lands in a grid.
  const bool edited = target.riff && tune.blocks[instrumentRiffSlot] == target.riff.get();
  dropInstrumentRiff(target);
  copyInstrumentSettings(source, target);
  target.riff = std::move(source.riff);
  clearInstrument(source);
  if (edited) {
    if (!target.riff) target.riff.reset(new (std::nothrow) Riff());
    tune.blocks[instrumentRiffSlot] = target.riff.get();
  }
}

void copyInstrumentSettings(const Instrument& source, Instrument& target) {
  if (&target == &source) return;
  static_cast<InstrumentSettings&>(target) = source;
}

bool copyInstrument(const Instrument& source, Instrument& target) {
  if (&target == &source) return true;
  Instrument copy;
  if (source.riff) {
    if (!ensureInstrumentRiff(copy)) return false;
    *copy.riff = *source.riff;
  }
  copyInstrumentSettings(source, copy);
  replaceInstrument(target, copy);
  return true;
}

void setStartSound(Instrument& instrument) {
  clearInstrument(instrument);
  OperatorSettings& modulator = instrument.operators[0];
  modulator.tremolo = 1;
  modulator.vibrato = 1;
  modulator.sustaining = 1;
  modulator.multiplier = 2;
  modulator.volume = 63;
  modulator.attack = 15;
  modulator.release = 6;
  OperatorSettings& second = instrument.operators[1];
  second.tremolo = 1;
  second.vibrato = 1;
  second.multiplier = 2;
  second.volume = 50;
  second.attack = 5;
  second.release = 6;
  second.waveType = 1;
  instrument.feedback[0] = 4;
  instrument.algorithm = 0;
}

Tune::Tune() {
  for (int i = 0; i < patternCount; ++i) blocks[i] = &patterns[i];
  for (int i = 0; i < trackRiffCount; ++i) blocks[firstTrackRiffBlock + i] = &trackRiffs[i];
  setStartSound(instrument(1));
  for (auto& line : description) line.fill(' ');
}

void resetTuneContent(Tune& target, bool keepInstruments) {
  target.blocks[instrumentRiffSlot] = nullptr;
  for (auto& pattern : target.patterns) pattern.clear();
  for (auto& riff : target.trackRiffs) riff.clear();
  target.orderList.entries.fill(0);
  target.orderList.length = 1;
  if (!keepInstruments) {
    for (auto& instrument : target.instruments) clearInstrument(instrument);
    clearInstrument(target.instrumentBuffer);
    setStartSound(target.instrument(1));
  }
  for (auto& line : target.description) line.fill(' ');
  target.speed = defaultSpeed;
  target.bpm = defaultBpm;
  target.slowTimer = false;
  target.extendedEffects = true;
  target.percussion = false;
}

void newTune(bool keepInstruments) {
  // Instrument riff editing ends: block 255 goes before any riff is freed.
  tune.blocks[instrumentRiffSlot] = nullptr;
  resetTuneContent(tune, keepInstruments);
  selection = Selection{};
}

void swapTuneContent(Tune& a, Tune& b) {
  if (&a == &b) return;
  // A riff that leaves an instrument of the live tune may be running on a replay channel. Two
  // other tunes (an engine of its own taking a loaded tune) concern no listener.
  if (&a == &tune || &b == &tune) {
    for (Tune* t : {&a, &b}) {
      for (Instrument& instrument : t->instruments) {
        if (instrument.riff && tuneListener) tuneListener->instrumentRiffReleased(instrument);
      }
    }
  }
  std::swap(a.patterns, b.patterns);
  std::swap(a.trackRiffs, b.trackRiffs);
  std::swap(a.instruments, b.instruments);
  std::swap(a.instrumentBuffer, b.instrumentBuffer);
  std::swap(a.orderList, b.orderList);
  std::swap(a.description, b.description);
  std::swap(a.speed, b.speed);
  std::swap(a.bpm, b.bpm);
  std::swap(a.slowTimer, b.slowTimer);
  std::swap(a.extendedEffects, b.extendedEffects);
  std::swap(a.percussion, b.percussion);
}

bool copyTuneContent(const Tune& source, Tune& target) {
  if (&source == &target) return true;
  target.patterns = source.patterns;
  target.trackRiffs = source.trackRiffs;
  for (int n = 1; n <= instrumentCount; ++n) {
    if (!copyInstrument(source.instrument(n), target.instrument(n))) return false;
  }
  if (!copyInstrument(source.instrumentBuffer, target.instrumentBuffer)) return false;
  target.orderList = source.orderList;
  target.description = source.description;
  target.speed = source.speed;
  target.bpm = source.bpm;
  target.slowTimer = source.slowTimer;
  target.extendedEffects = source.extendedEffects;
  target.percussion = source.percussion;
  return true;
}

int countExtendedEffectCells(const Tune& t, bool storedOnly) {
  int count = 0;
  auto look = [&](const Grid& grid) {
    for (const PatternItem& item : grid.items) count += isExtendedEffect(item.effect) ? 1 : 0;
  };
  for (const Pattern& pattern : t.patterns) look(pattern);
  for (const Riff& riff : t.trackRiffs) look(riff);
  for (const Instrument& instrument : t.instruments) {
    if (instrument.riff && (!storedOnly || isAudible(instrument))) look(*instrument.riff);
  }
  return count;
}

void replaceTune(Tune& loaded) {
  if (&loaded == &tune) return;
  newTune(false);
  swapTuneContent(tune, loaded);
  setBpm(tune.bpm);
}

int bpmTickRate(int bpm) {
  return bpm * 2 / 5;
}

std::string bpmHertzText(int bpm) {
  // bpm * 2 / 5 = bpm * 4 / 10: the tenth digit is (4 * bpm) mod 10.
  return std::to_string(bpmTickRate(bpm)) + "." + std::to_string(4 * bpm % 10) + " Hertz";
}

void setBpm(int bpm) {
  tune.bpm = static_cast<uint16_t>(std::clamp(bpm, minBpm, maxBpm));
}
