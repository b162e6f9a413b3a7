// The replayer core: its state, the tick and line sequence, the order walk, the play and stop
// commands, triggerCell, the computer-keyboard note player and the channel meters.
#include "replayer/replayer.h"

#include <algorithm>
#include <cstring>

#include "chip/fmChip.h"
#include "replayer/midiOutput.h"
#include "tune/tune.h"

Replayer replayer;
const uint16_t noteFrequencies[13] = {0,   363, 385, 408, 432, 458, 485,
                                      514, 544, 577, 611, 647, 686};

ShellMarks shellMarks;
InterfaceTimers interfaceTimers;

ShellMarks takeShellMarks() {
  const ShellMarks marks = shellMarks;
  shellMarks = ShellMarks{};
  return marks;
}

void Replayer::setRegister(uint16_t reg, uint8_t value) {
  if (reg >= 512) return;
  registerShadow[reg] = value;
  if (chip) chip->writeRegister(reg, value);
  if (registerTap) registerTap(registerTapContext, reg, value);
}

namespace {
// Marks the running tick for as long as it runs.
class TickScope {
 public:
  explicit TickScope(bool& ticking) : ticking_(ticking) { ticking_ = true; }
  ~TickScope() { ticking_ = false; }
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;

 private:
  bool& ticking_;
};

// Counts one level of triggerCell (or of a keyboard key off) for as long as it runs.
class TriggerLevel {
 public:
  explicit TriggerLevel(int32_t& depth) : depth_(depth) { ++depth_; }
  ~TriggerLevel() { --depth_; }
  TriggerLevel(const TriggerLevel&) = delete;
  TriggerLevel& operator=(const TriggerLevel&) = delete;

 private:
  int32_t& depth_;
};

// The grid a block number names; null for unused numbers (an order entry of a damaged file may
// name one), which then plays as an empty grid.
const Grid* blockGrid(const Tune& song, int block) {
  if (block < 0 || block >= blockCount) return nullptr;
  return song.blocks[block];
}

constexpr NoteKey noteKeys[] = {
    {'Z', 0, 12}, {'S', 1, 1},  {'X', 1, 2},  {'D', 1, 3},  {'C', 1, 4},  {'V', 1, 5},
    {'G', 1, 6},  {'B', 1, 7},  {'H', 1, 8},  {'N', 1, 9},  {'J', 1, 10}, {'M', 1, 11},
    {'Q', 1, 12}, {'2', 2, 1},  {'W', 2, 2},  {'3', 2, 3},  {'E', 2, 4},  {'R', 2, 5},
    {'5', 2, 6},  {'T', 2, 7},  {'6', 2, 8},  {'Y', 2, 9},  {'7', 2, 10}, {'U', 2, 11},
    {'I', 2, 12}, {'9', 3, 1},  {'O', 3, 2},  {'0', 3, 3},  {'P', 3, 4},
};
static_assert(std::size(noteKeys) == 29);
}  // namespace

const NoteKey* findNoteKey(uint8_t k) {
  const auto upper = static_cast<char>(k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k);
  for (const NoteKey& key : noteKeys) {
    if (key.character == upper) return &key;
  }
  return nullptr;
}

bool Replayer::playsMidi(int channel) const {
  const Instrument* instrument = channels[channel].instrument;
  return instrument && instrument->algorithm >= midiAlgorithm;
}

void Replayer::bumpMeter(int channel) {
  channelFlash[channel] = 15;
  channelMeter[channel] = static_cast<uint8_t>(std::min(channelMeter[channel] + 6, 13));
}

void Replayer::resetForPlay() {
  std::fill(std::begin(channelVolume), std::end(channelVolume), uint8_t{0});
  // Drums still down from notes played before would lose the channel that lifts them.
  releaseDrums(-1);
  resetChannels();
}

void Replayer::resetChannels() {
  for (int n = 0; n < replayChannelCount; ++n) {
    channels[n] = ReplayChannel{};
    channels[n].index = static_cast<uint8_t>(n);
  }
  std::fill(std::begin(drumOwner), std::end(drumOwner), int8_t{-1});
}

void Replayer::tick() {
  std::fill(std::begin(channelCellCount), std::end(channelCellCount), uint16_t{0});
  tickCellCount = 0;
  const TickScope scope(ticking);
  settlePercussion();
  for (int n = 0; n < replayChannelCount; ++n) {
    tickInstrumentRiff(n);
    tickTrackRiff(n);
  }
  if (speedCounter > 0) stepLine();
  tickEffects();
}

void Replayer::stepLine() {
  if (--speedCounter != 0) return;
  speedCounter = tune.speed;
  ++lineStepCount;
  if ((playFlags & playFlagFileCommand) == 0) {
    if ((playFlags & playFlagFullScreenView) == 0) shellMarks.redrawPatternView = true;
    shellMarks.redrawPlayPosition = true;
  }
  Selection& at = selection;
  const int line = at.currentLine & (gridLines - 1);
  // The cells are taken before anything moves: a D effect or the order advance below changes
  // currentPattern and currentLine.
  PatternItem items[gridChannels] = {};
  if (const Grid* grid = blockGrid(tune, at.currentPattern)) {
    for (int n = 0; n < gridChannels; ++n) items[n] = grid->at(line, n);
  }
  at.currentLine = (line + 1) & (gridLines - 1);
  if (at.currentLine == 0) advanceOrder();
  for (int n = 0; n < replayChannelCount; ++n) {
    if (channelEnableMask & (1u << n)) {
      channels[n].effects[patternSource].endLine();
      const PatternItem& item = items[n];
      triggerCell(n, item.octave(), item.note(), item.instrument, item.effect, item.param,
                  patternSource, 0);
    } else {
      setChannelVolume(n, 0);
    }
  }
}

void Replayer::advanceOrder() {
  if (playFlags & playFlagLoopPattern) return;
  const OrderList& order = tune.orderList;
  int& orderPosition = selection.orderPosition;
  const int previous = orderPosition;
  // ">=" rather than "reached": a damaged file may give a length of 0, and a position beyond the
  // list must never index past its 100 entries.
  orderPosition += 1;
  if (orderPosition >= order.length || orderPosition >= orderCapacity) orderPosition = 0;
  uint8_t entry = order.entries[orderPosition];
  if (entry & jumpMarkerBit) {
    orderPosition = entry & 0x7F;
    if (orderPosition >= order.length || orderPosition >= orderCapacity) {
      speedCounter = 0;
      orderPosition = 0;
    }
    entry = order.entries[orderPosition] & 0x7F;
  }
  selection.currentPattern = entry;
  if (speedCounter != 0 && orderPosition <= previous) ++orderLoopCount;
}

RiffViewFocus Replayer::startSong() {
  if (speedCounter != 0) {
    stopAllSound();
    return RiffViewFocus::unchanged;
  }
  playFlags &= static_cast<uint16_t>(~playFlagLoopPattern);
  const RiffViewFocus focus = leaveRiffView(tune, selection);
  selection.currentPattern = tune.orderList.entries[0] & 0x7F;
  speedCounter = tune.speed;
  selection.orderPosition = 0;
  selection.currentLine = 0;
  orderLoopCount = 0;
  lineStepCount = 0;
  resetForPlay();
  return focus;
}

RiffViewFocus Replayer::startPattern() {
  if (speedCounter != 0) {
    stopAllSound();
    return RiffViewFocus::unchanged;
  }
  playFlags |= playFlagLoopPattern;
  const RiffViewFocus focus = leaveRiffView(tune, selection);
  speedCounter = tune.speed;
  selection.currentLine = 0;
  orderLoopCount = 0;
  lineStepCount = 0;
  resetForPlay();
  return focus;
}

RiffViewFocus Replayer::startFromLine() {
  if (speedCounter != 0) {
    stopAllSound();
    return RiffViewFocus::unchanged;
  }
  playFlags &= static_cast<uint16_t>(~playFlagLoopPattern);
  const RiffViewFocus focus = leaveRiffView(tune, selection);
  speedCounter = tune.speed;
  orderLoopCount = 0;
  lineStepCount = 0;
  resetForPlay();
  return focus;
}

void Replayer::stopAllSound() {
  speedCounter = 0;
  for (ReplayChannel& c : channels) {
    c.instrumentRiffCounter = 0;
    c.trackRiffCounter = 0;
    for (EffectState& state : c.effects) {
      state.endLine();
      // Silence holds no pitch to come back to: the ticks after the stop write nothing.
      state.arpeggioMoved = false;
      state.vibratoPosition = 0;
    }
    c.pitchOffset = 0;
  }
  // Every chip channel keyed off with fastest envelopes and lowest sustain, frequencies, outputs
  // and feedback cleared, and 0xBD with the percussion mode and the drum keys; 0x104 and 0x105
  // (four-operator pairs, chip mode) stay. A tune with percussion switches the mode on again at
  // the next tick or note.
  std::fill(std::begin(drumOwner), std::end(drumOwner), int8_t{-1});
  for (int bank = 0; bank < 0x200; bank += 0x100) {
    for (int reg = 0x20; reg <= 0xF5; ++reg) {
      const bool envelope = reg >= 0x60 && reg <= 0x9F;
      setRegister(static_cast<uint16_t>(bank + reg), envelope ? 0xFF : 0x00);
    }
  }
  midiOutput.allNotesOff();
  for (ReplayChannel& c : channels) c.midiNote = 255;
  if (interfaceTimers.sidePanelHold == 0 && !interfaceTimers.sidePanelCovered) {
    shellMarks.restoreLogo = true;
  }
  if (listener) listener->allSoundStopped();
}

void Replayer::triggerCell(int channel, int octave, int note, int instrument, int effect,
                           int param, int source, int operatorColumn) {
  if (triggerDepth >= maxTriggerDepth) return;
  if (channel < 0 || channel >= replayChannelCount || source < 0 || source > 2) return;
  // A note played from a key outside the tick starts a budget of its own.
  if (triggerDepth == 0 && !ticking) {
    channelCellCount[channel] = 0;
    tickCellCount = 0;
  }
  if (channelCellCount[channel] >= maxCellsPerChannelTick || tickCellCount >= maxCellsPerTick) {
    return;
  }
  ++channelCellCount[channel];
  ++tickCellCount;
  TriggerLevel level(triggerDepth);
  ReplayChannel& c = channels[channel];
  EffectState& state = c.effects[source];
  octave &= 7;
  // Tunes from before H, J, K, Q and S acted keep those numbers inert, as they always were.
  if (isExtendedEffect(effect) && !tune.extendedEffects) effect = 0;
  if (effect == effectNoteDelay && delayCell(channel, octave, note, instrument, param, source)) {
    return;
  }

  if (effect == effectToneSlide) {
    if (note >= 1 && note <= 12) {
      state.toneOctave = static_cast<uint8_t>(octave);
      state.toneTarget = noteFrequencies[note];
    }
    applyEffect(channel, effect, param, source, operatorColumn);
    return;
  }

  bool noteTaken = false;
  if (instrument >= 1 && instrument <= instrumentCount) {
    Instrument* previous = c.instrument;
    c.instrument = &tune.instrument(instrument);
    if (c.instrument->algorithm < midiAlgorithm) programInstrument(channel);
    c.retriggerPending = 1;
    c.keyOffPending = 1;
    c.effects[instrumentRiffSource].endLine();
    if (!(source == instrumentRiffSource && c.instrument == previous)) {
      noteTaken = startInstrumentRiff(channel, octave, note);
    }
  }

  if (effect == effectPlayRiff || effect == effectTranspose) {
    startTrackRiff(channel, octave, note, effect, param);
    if (effect == effectTranspose && note >= 1 && note <= 12 && param % 10 != 0) noteTaken = true;
  }

  if (!noteTaken && note != 0) {
    // 13 and 14 are shown as key off and sound as key off.
    if (note > 12) note = noteOff;
    if (note == noteOff) c.keyOffPending = 1;
    if (playsMidi(channel)) {
      playMidiNote(channel, octave, note, effect, param);
    } else {
      noteOn(channel, octave, note);
    }
    if (note != noteOff) {
      c.struckOctave = static_cast<uint8_t>(octave);
      c.struckNote = static_cast<uint8_t>(note);
    }
    bumpMeter(channel);
  }

  // A MIDI device bends no pitch: vibrato and arpeggio leave its notes alone, but a note cut and
  // a retrigger send their note off and on.
  if (playsMidi(channel) && effect != effectLineJump && effect != effectSetSpeed &&
      effect != effectNoteCut && effect != effectRetrigger) {
    return;
  }
  applyEffect(channel, effect, param, source, operatorColumn);
}

void Replayer::keyOff(int channel) {
  if (triggerDepth >= maxTriggerDepth) return;
  if (channel < 0 || channel >= replayChannelCount) return;
  TriggerLevel level(triggerDepth);
  cutNote(channel);
  bumpMeter(channel);
}

void Replayer::cutNote(int channel) {
  ReplayChannel& c = channels[channel];
  c.keyOffPending = 1;
  // A key off has no octave of its own.
  if (playsMidi(channel)) {
    playMidiNote(channel, 0, noteOff, 0, 0);
  } else {
    noteOn(channel, 0, noteOff);
  }
}

void Replayer::jamKey(uint8_t character) {
  const int channel = std::clamp(selection.currentChannel, 0, replayChannelCount - 1);
  const bool released = (character & 0x80) != 0;
  const auto k = static_cast<uint8_t>(character & 0x7F);
  if (k == 8) {
    keyOff(channel);
    return;
  }
  if (k < 0x30) return;
  const NoteKey* key = findNoteKey(k);
  if (!key) return;
  if (released) {
    if (lastJamKey == k) {
      lastJamKey = 0;
      keyOff(channel);
    }
    return;
  }
  if (lastJamKey == k) return;
  lastJamKey = k;
  triggerCell(channel, (key->octaveOffset - 1 + currentOctave) & 7, key->note,
              selection.currentInstrument, 0, 0, patternSource, 0);
}

void Replayer::updateChannelMeters() {
  if (interfaceTimers.sidePanelCovered || interfaceTimers.sidePanelHold > 0 || speedCounter == 0) {
    return;
  }
  for (int n = 0; n < replayChannelCount; ++n) {
    shellMarks.meterLevel[n] = channelMeter[n];
    shellMarks.meterFlash[n] = channelFlash[n];
    channelFlash[n] = 8;
    if (channelMeter[n] > 0) --channelMeter[n];
  }
  shellMarks.metersChanged = true;
}

void Replayer::releaseInstrumentRiff(const Instrument& instrument) {
  for (ReplayChannel& c : channels) {
    if (c.instrument == &instrument) c.instrumentRiffCounter = 0;
  }
}

void Replayer::toggleSolo(int channel) {
  const auto alone = static_cast<uint16_t>(1u << channel);
  if (isSolo(channel)) {
    channelEnableMask = maskBeforeSolo;
    soloChannel = -1;
    return;
  }
  if (soloChannel < 0 || !isSolo(soloChannel)) maskBeforeSolo = channelEnableMask;
  soloChannel = static_cast<int8_t>(channel);
  channelEnableMask = alone;
}

bool Replayer::isSolo(int channel) const {
  return channel >= 0 && soloChannel == channel && channelEnableMask == (1u << channel);
}

void Replayer::resetForNewTune() {
  channelEnableMask = 0x1FF;
  soloChannel = -1;
  currentOctave = 3;
  speedCounter = 0;
  playFlags = playFlagEditMode;
}

namespace {
// The replayer's ear on the tune: a riff about to be freed stops wherever it runs.
class RiffReleaseListener final : public TuneListener {
 public:
  void instrumentRiffReleased(const Instrument& instrument) override {
    replayer.releaseInstrumentRiff(instrument);
  }
};
RiffReleaseListener riffReleaseListener;
}  // namespace

void Replayer::startUp(FmChip* target) {
  chip = target;
  // The listener is the live replayer's: the live tune's riffs run on it. A replayer of an engine
  // of its own plays a tune that frees nothing while it plays, and leaves the listener alone.
  if (this == &::replayer) tuneListener = &riffReleaseListener;
  std::memset(registerShadow, 0xFF, sizeof registerShadow);
  triggerDepth = 0;
  std::fill(std::begin(channelCellCount), std::end(channelCellCount), uint16_t{0});
  tickCellCount = 0;
  lastJamKey = 0;
  std::fill(std::begin(channelMeter), std::end(channelMeter), uint8_t{0});
  std::fill(std::begin(channelFlash), std::end(channelFlash), uint8_t{0});
  resetChannels();
  stopAllSound();
  setRegister(0x01, 0x20);
  setRegister(0x08, 0x00);
  setRegister(0xBD, 0x00);
  setRegister(0x104, 0x00);
  setRegister(0x105, 0x01);
  masterVolume = 64;
  shellMarks = ShellMarks{};
}
