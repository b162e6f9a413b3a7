// The replayer core: its state, the tick and line sequence, the order walk, the play and stop
// commands, triggerCell, the computer-keyboard note player and the channel meters.
#include "replayer/replayer.h"

#include <algorithm>
#include <cstring>

#include "audio/playerClock.h"
#include "audio/wavRecording.h"
#include "chip/fmChip.h"
#include "replayer/midiOutput.h"
#include "tune/riffViews.h"
#include "tune/tune.h"

ReplayChannel replayChannels[replayChannelCount];
uint16_t speedCounter = 0;
uint16_t playFlags = playFlagEditMode;
uint16_t channelEnableMask = 0x1FF;
uint16_t masterVolume = 64;
uint8_t channelVolume[replayChannelCount] = {};
uint8_t registerShadow[512];
int32_t triggerDepth = 0;
uint16_t channelCellCount[replayChannelCount] = {};
uint16_t tickCellCount = 0;
uint8_t lastJamKey = 0;
uint8_t channelMeter[replayChannelCount] = {};
uint8_t channelFlash[replayChannelCount] = {};
uint16_t currentOctave = 3;
const uint16_t noteFrequencies[13] = {0,   363, 385, 408, 432, 458, 485,
                                      514, 544, 577, 611, 647, 686};

FmChip* replayerChip = nullptr;
RegisterTap registerTap = nullptr;
void* registerTapContext = nullptr;
uint32_t orderLoopCount = 0;
uint32_t lineStepCount = 0;

ShellMarks shellMarks;
bool trackDisplayMaximised = false;
uint16_t sidePanelHold = 0;
uint16_t statusMessageTimer = 0;

ShellMarks takeShellMarks() {
  const ShellMarks marks = shellMarks;
  shellMarks = ShellMarks{};
  return marks;
}

void setRegister(uint16_t reg, uint8_t value) {
  if (reg >= 512) return;
  registerShadow[reg] = value;
  if (replayerChip) replayerChip->writeRegister(reg, value);
  if (registerTap) registerTap(registerTapContext, reg, value);
}

namespace {
// True while tick() runs: its cells share one budget per channel.
bool ticking = false;

struct TickScope {
  TickScope() { ticking = true; }
  ~TickScope() { ticking = false; }
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;
};

// Counts one level of triggerCell (or of a keyboard key off) for as long as it runs.
struct TriggerLevel {
  TriggerLevel() { ++triggerDepth; }
  ~TriggerLevel() { --triggerDepth; }
  TriggerLevel(const TriggerLevel&) = delete;
  TriggerLevel& operator=(const TriggerLevel&) = delete;
};

bool isMidiInstrument(const ReplayChannel& channel) {
  return channel.instrument && channel.instrument->algorithm >= midiAlgorithm;
}

void bumpMeter(int channel) {
  channelFlash[channel] = 15;
  channelMeter[channel] = static_cast<uint8_t>(std::min(channelMeter[channel] + 6, 13));
}

void clearRunningEffects(EffectState& state) {
  state.slide = 0;
  state.volumeSlide = 0;
  state.toneStep = 0;
}

// The grid a block number names; null for unused numbers (an order entry of a damaged file may
// name one), which then plays as an empty grid.
const Grid* blockGrid(int block) {
  if (block < 0 || block >= blockCount) return nullptr;
  return tune.blocks[block];
}

void resetForPlay() {
  std::fill(std::begin(channelVolume), std::end(channelVolume), uint8_t{0});
  Replayer::resetChannels();
}

constexpr NoteKey noteKeys[] = {
    {'Z', 0, 12}, {'S', 1, 1},  {'X', 1, 2},  {'D', 1, 3},  {'C', 1, 4},  {'V', 1, 5},
    {'G', 1, 6},  {'B', 1, 7},  {'H', 1, 8},  {'N', 1, 9},  {'J', 1, 10}, {'M', 1, 11},
    {'Q', 1, 12}, {'2', 2, 1},  {'W', 2, 2},  {'3', 2, 3},  {'E', 2, 4},  {'R', 2, 5},
    {'5', 2, 6},  {'T', 2, 7},  {'6', 2, 8},  {'Y', 2, 9},  {'7', 2, 10}, {'U', 2, 11},
    {'I', 2, 12}, {'9', 3, 1},  {'O', 3, 2},  {'0', 3, 3},  {'P', 3, 4},
};
static_assert(std::size(noteKeys) == 29);

void jamKeyOff(int channel) {
  if (triggerDepth >= maxTriggerDepth) return;
  TriggerLevel level;
  ReplayChannel& c = replayChannels[channel];
  c.keyOffPending = 1;
  if (isMidiInstrument(c)) {
    playMidiNote(channel, 0, noteOff, 0, 0);
  } else {
    Replayer::noteOn(channel, 0, noteOff);
  }
  bumpMeter(channel);
}
}  // namespace

const NoteKey* findNoteKey(uint8_t k) {
  const auto upper = static_cast<char>(k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k);
  for (const NoteKey& key : noteKeys) {
    if (key.character == upper) return &key;
  }
  return nullptr;
}

namespace Replayer {

void resetChannels() {
  for (int n = 0; n < replayChannelCount; ++n) {
    replayChannels[n] = ReplayChannel{};
    replayChannels[n].index = static_cast<uint8_t>(n);
  }
}

void tick() {
  std::fill(std::begin(channelCellCount), std::end(channelCellCount), uint16_t{0});
  tickCellCount = 0;
  const TickScope scope;
  for (int n = 0; n < replayChannelCount; ++n) {
    tickInstrumentRiff(n);
    tickTrackRiff(n);
  }
  if (speedCounter > 0) stepLine();
  tickEffects();
}

void stepLine() {
  if (--speedCounter != 0) return;
  speedCounter = tune.speed;
  ++lineStepCount;
  if ((playFlags & playFlagFileCommand) == 0) {
    if ((playFlags & playFlagFullScreenView) == 0) shellMarks.redrawPatternView = true;
    shellMarks.redrawPlayPosition = true;
  }
  const int line = currentLine & (gridLines - 1);
  // The cells are taken before anything moves: a D effect or the order advance below changes
  // currentPattern and currentLine.
  PatternItem items[gridChannels] = {};
  if (const Grid* grid = blockGrid(currentPattern)) {
    for (int n = 0; n < gridChannels; ++n) items[n] = grid->at(line, n);
  }
  currentLine = (line + 1) & (gridLines - 1);
  if (currentLine == 0) advanceOrder();
  for (int n = 0; n < replayChannelCount; ++n) {
    if (channelEnableMask & (1u << n)) {
      clearRunningEffects(replayChannels[n].effects[patternSource]);
      const PatternItem& item = items[n];
      triggerCell(n, item.octave(), item.note(), item.instrument, item.effect, item.param,
                  patternSource, 0);
    } else {
      setChannelVolume(n, 0);
    }
  }
}

void advanceOrder() {
  if (playFlags & playFlagLoopPattern) return;
  const OrderList& order = tune.orderList;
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
  currentPattern = entry;
  if (speedCounter != 0 && orderPosition <= previous) ++orderLoopCount;
}

void startSong() {
  if (speedCounter != 0) {
    stopAllSound();
    return;
  }
  playFlags &= static_cast<uint16_t>(~playFlagLoopPattern);
  leaveRiffView();
  currentPattern = tune.orderList.entries[0] & 0x7F;
  speedCounter = tune.speed;
  orderPosition = 0;
  currentLine = 0;
  orderLoopCount = 0;
  lineStepCount = 0;
  resetForPlay();
}

void startPattern() {
  if (speedCounter != 0) {
    stopAllSound();
    return;
  }
  playFlags |= playFlagLoopPattern;
  leaveRiffView();
  speedCounter = tune.speed;
  currentLine = 0;
  orderLoopCount = 0;
  lineStepCount = 0;
  resetForPlay();
}

void startFromLine() {
  if (speedCounter != 0) {
    stopAllSound();
    return;
  }
  playFlags &= static_cast<uint16_t>(~playFlagLoopPattern);
  leaveRiffView();
  speedCounter = tune.speed;
  orderLoopCount = 0;
  lineStepCount = 0;
  resetForPlay();
}

void stopAllSound() {
  speedCounter = 0;
  for (ReplayChannel& c : replayChannels) {
    c.instrumentRiffCounter = 0;
    c.trackRiffCounter = 0;
    for (EffectState& state : c.effects) clearRunningEffects(state);
  }
  // Every chip channel keyed off with fastest envelopes and lowest sustain, frequencies, outputs
  // and feedback cleared; 0x104 and 0x105 (four-operator pairs, chip mode) stay.
  for (int bank = 0; bank < 0x200; bank += 0x100) {
    for (int reg = 0x20; reg <= 0xF5; ++reg) {
      const bool envelope = reg >= 0x60 && reg <= 0x9F;
      setRegister(static_cast<uint16_t>(bank + reg), envelope ? 0xFF : 0x00);
    }
  }
  allMidiNotesOff();
  for (ReplayChannel& c : replayChannels) c.midiNote = 255;
  if (sidePanelHold == 0 && !trackDisplayMaximised) shellMarks.restoreLogo = true;
  finishWavRecording();
}

void triggerCell(int channel, int octave, int note, int instrument, int effect, int param,
                 int source, int operatorColumn) {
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
  TriggerLevel level;
  ReplayChannel& c = replayChannels[channel];
  EffectState& state = c.effects[source];
  octave &= 7;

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
    clearRunningEffects(c.effects[instrumentRiffSource]);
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
    if (isMidiInstrument(c)) {
      playMidiNote(channel, octave, note, effect, param);
    } else {
      noteOn(channel, octave, note);
    }
    bumpMeter(channel);
  }

  if (isMidiInstrument(c) && effect != effectLineJump && effect != effectSetSpeed) return;
  applyEffect(channel, effect, param, source, operatorColumn);
}

void jamKey(uint8_t character) {
  const int channel = std::clamp(currentChannel, 0, replayChannelCount - 1);
  const bool released = (character & 0x80) != 0;
  const auto k = static_cast<uint8_t>(character & 0x7F);
  if (k == 8) {
    jamKeyOff(channel);
    return;
  }
  if (k < 0x30) return;
  const NoteKey* key = findNoteKey(k);
  if (!key) return;
  if (released) {
    if (lastJamKey == k) {
      lastJamKey = 0;
      jamKeyOff(channel);
    }
    return;
  }
  if (lastJamKey == k) return;
  lastJamKey = k;
  triggerCell(channel, (key->octaveOffset - 1 + currentOctave) & 7, key->note, currentInstrument,
              0, 0, patternSource, 0);
}

void updateChannelMeters() {
  if (trackDisplayMaximised || sidePanelHold > 0 || speedCounter == 0) return;
  for (int n = 0; n < replayChannelCount; ++n) {
    shellMarks.meterLevel[n] = channelMeter[n];
    shellMarks.meterFlash[n] = channelFlash[n];
    channelFlash[n] = 8;
    if (channelMeter[n] > 0) --channelMeter[n];
  }
  shellMarks.metersChanged = true;
}

void releaseInstrumentRiff(const Instrument& instrument) {
  for (ReplayChannel& c : replayChannels) {
    if (c.instrument == &instrument) c.instrumentRiffCounter = 0;
  }
}

void resetForNewTune() {
  channelEnableMask = 0x1FF;
  currentOctave = 3;
  speedCounter = 0;
  playFlags = playFlagEditMode;
}

}  // namespace Replayer

namespace {
void releaseRiffHook(const Instrument& instrument) {
  Replayer::releaseInstrumentRiff(instrument);
}
}  // namespace

void startUpReplayer(FmChip* chip) {
  replayerChip = chip;
  tuneHooks.releaseInstrumentRiff = releaseRiffHook;
  tuneHooks.setTickRate = setTickRate;
  std::memset(registerShadow, 0xFF, sizeof registerShadow);
  triggerDepth = 0;
  std::fill(std::begin(channelCellCount), std::end(channelCellCount), uint16_t{0});
  tickCellCount = 0;
  lastJamKey = 0;
  std::fill(std::begin(channelMeter), std::end(channelMeter), uint8_t{0});
  std::fill(std::begin(channelFlash), std::end(channelFlash), uint8_t{0});
  Replayer::resetChannels();
  Replayer::stopAllSound();
  setRegister(0x01, 0x20);
  setRegister(0x08, 0x00);
  setRegister(0xBD, 0x00);
  setRegister(0x104, 0x00);
  setRegister(0x105, 0x01);
  masterVolume = 64;
  shellMarks = ShellMarks{};
}
