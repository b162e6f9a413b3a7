// The replayer: plays a tune tick by tick into chip registers and MIDI messages. Its state is
// one record, the Replayer. The live instance, which the audio thread ticks, plays the live tune
// from the editors' selection (currentPattern, currentLine, orderPosition); an offline engine
// (audio/playbackEngine.h) has a replayer of its own that plays its own tune and selection.
#pragma once

#include <cstdint>

#include "replayer/midiOutput.h"
#include "replayer/shellMarks.h"
#include "tune/riffViews.h"
#include "tune/tune.h"

struct FmChip;

constexpr int replayChannelCount = 9;
constexpr int maxTriggerDepth = 8;
// The cells one tick may play, on one channel and in all. Riffs that start riffs fan out: every
// instrument riff line plays nine cells, each of which may restart a riff, so within
// maxTriggerDepth one tick could reach 9^8 cells and stall the audio thread that ticks. Cells past
// either bound are dropped, like cells past the nesting depth. A busy channel as people write it
// (a pattern cell, a track riff and an instrument riff restarted by both, all nine riff columns
// in use) plays under 40 cells a tick; the channel bound keeps one runaway channel from starving
// the others, the tick bound keeps the tick within a small share of an audio block.
constexpr int maxCellsPerChannelTick = 64;
constexpr int maxCellsPerTick = 384;

// Effect sources: each channel runs the effects of each source side by side.
constexpr int patternSource = 0;
constexpr int trackRiffSource = 1;
constexpr int instrumentRiffSource = 2;

// Effect numbers as the pattern shows them ("0123456789ABCDEFGHIJKLMNOPQRSTUV").
enum EffectNumber : uint8_t {
  effectSlideUp = 1,
  effectSlideDown = 2,
  effectToneSlide = 3,
  effectVolumeToneSlide = 5,
  effectVolumeSlide = 10,     // A
  effectSetVolume = 12,       // C
  effectLineJump = 13,        // D
  effectSetSpeed = 15,        // F
  effectNoTranspose = 18,     // I
  effectMultiplier = 22,      // M
  effectPlayRiff = 27,        // R
  effectTranspose = 29,       // T
  effectFeedback = 30,        // U
  effectOperatorVolume = 31,  // V
};

struct EffectState {
  int8_t slide = 0;        // pitch change per tick
  int8_t volumeSlide = 0;  // subtracted from the channel volume every tick
  uint16_t toneTarget = 0;  // F-number of the tone slide target
  uint8_t toneOctave = 0;
  uint8_t toneSpeed = 0;  // remembered, so a later 3 without a parameter keeps sliding
  int8_t toneStep = 0;    // signed step per tick, 0 when no tone slide runs
  // H, J, K, Q or S running on the source's current line (0: none), its parameter, and the ticks
  // of the line gone by: 0 on the tick the line was triggered.
  uint8_t timedEffect = 0;
  uint8_t timedParam = 0;
  uint8_t lineTick = 0;
  // Remembered, so that a 0 digit of H keeps the last speed or depth and J00 the last pair.
  uint8_t vibratoSpeed = 0;
  uint8_t vibratoDepth = 0;
  uint8_t vibratoPosition = 0;  // on the 32-step waveform; back to 0 when the vibrato ends
  uint8_t arpeggioFirst = 0;    // semitones above the note on the line's ticks 1 and 2
  uint8_t arpeggioSecond = 0;
  bool arpeggioMoved = false;  // the pitch was set by an arpeggio: it returns to the note after
  // S: the cell that starts later in the line.
  uint8_t delayedOctave = 0;
  uint8_t delayedNote = 0;
  uint8_t delayedInstrument = 0;

  // A new line of the source (or its end): what ran on the last one stops.
  void endLine() {
    slide = 0;
    volumeSlide = 0;
    toneStep = 0;
    timedEffect = 0;
  }
};

struct ReplayChannel {
  uint8_t index = 0;
  EffectState effects[3];  // indexed by source
  Instrument* instrument = nullptr;
  uint8_t detuneUp = 0;
  uint8_t detuneDown = 0;
  uint16_t frequency = 0;  // F-number, 342-686 once a note has played
  uint8_t octave = 0;      // block 0-7
  int16_t pitchOffset = 0;   // vibrato: the registers hold frequency + pitchOffset
  uint8_t struckOctave = 0;  // the last note played (1-12; 0: none), the arpeggio's base
  uint8_t struckNote = 0;
  uint8_t trackRiffBlock = 0;    // 200-209
  uint8_t trackRiffChannel = 0;  // column 0-8 of the riff grid
  uint8_t trackRiffLine = 0;     // 0-64
  uint8_t trackRiffSpeed = 0;
  uint8_t trackRiffCounter = 0;  // 0: not running
  uint8_t trackRiffOctave = 0;   // transposition; octave 3, note 12 transposes nothing
  uint8_t trackRiffNote = 0;
  uint8_t instrumentRiffLine = 0;
  uint8_t instrumentRiffSpeed = 0;
  uint8_t instrumentRiffCounter = 0;  // 0: not running
  uint8_t instrumentRiffOctave = 0;
  uint8_t instrumentRiffNote = 0;
  uint8_t retriggerPending = 0;  // the next note restarts the envelopes
  uint8_t keyOffPending = 0;     // the next note first keys the channel off
  uint8_t keyOnState = 0;        // the key bit the channel's notes carry
  uint8_t midiNote = 255;        // 255: none
  uint8_t midiNoteChannel = 0;
};

// playFlags bits.
constexpr uint16_t playFlagEditMode = 0x01;
constexpr uint16_t playFlagLoopPattern = 0x02;
constexpr uint16_t playFlagFileCommand = 0x04;     // suppresses the play-position redraw
constexpr uint16_t playFlagFullScreenView = 0x08;  // suppresses the pattern view redraw
constexpr uint16_t playFlagValueEntry = 0x80;

// F-number of each note value; index 0 is no note, 1-12 are C# .. C.
extern const uint16_t noteFrequencies[13];

// A key of the computer keyboard laid out as a piano, shared by the note player and the pattern
// editor's note entry: the octave is currentOctave + octaveOffset - 1 (modulo 8), since note 12
// is the C at the top of its octave.
struct NoteKey {
  char character;  // upper case; lower case letters behave alike
  uint8_t octaveOffset;
  uint8_t note;  // 1-12
};
// The note key of a character, or null when it is not one.
const NoteKey* findNoteKey(uint8_t character);

// Sees every register write after the chip (register logs in tests, per-channel rendering).
using RegisterTap = void (*)(void* context, uint16_t reg, uint8_t value);

// Told when all sound stops: the output stage finishes a WAV recording then.
class ReplayerListener {
 public:
  virtual void allSoundStopped() = 0;

 protected:
  ~ReplayerListener() = default;
};

struct Replayer {
  // The live replayer: the live tune, selection, MIDI output, marks and interface timers.
  Replayer() = default;
  // A replayer of an engine of its own, which owns all of these.
  Replayer(Tune& song, Selection& place, MidiOutput& midi, ShellMarks& marks,
           InterfaceTimers& timers)
      : tune(song),
        selection(place),
        midiOutput(midi),
        shellMarks(marks),
        interfaceTimers(timers) {}
  Replayer(const Replayer&) = delete;
  Replayer& operator=(const Replayer&) = delete;

  // What the replayer plays and where its notes and marks go. Inside the replayer these names
  // are always these members, never the globals of the same names: the live replayer's are the
  // globals, so it plays exactly as before, and a second replayer reaches nothing of the first.
  Tune& tune = ::tune;
  Selection& selection = ::selection;
  MidiOutput& midiOutput = ::midiOutput;
  ShellMarks& shellMarks = ::shellMarks;
  InterfaceTimers& interfaceTimers = ::interfaceTimers;

  ReplayChannel channels[replayChannelCount];
  // Ticks left until the next line; non-zero means a song plays.
  uint16_t speedCounter = 0;
  // Edit mode, loop pattern, the redraw suppressions and value entry. The slow timer mode is held
  // by tune.slowTimer alone (it is part of the tune and its files), so bit 4 is never used.
  uint16_t playFlags = playFlagEditMode;
  uint16_t channelEnableMask = 0x1FF;  // bit n: channel n plays
  // The channel soloed last (-1: none) and the mask it was soloed from, which unsoloing brings
  // back. A solo holds only while the mask is that channel alone: any other toggle ends it.
  int8_t soloChannel = -1;
  uint16_t maskBeforeSolo = 0x1FF;
  uint16_t masterVolume = 64;          // 0-64
  uint8_t channelVolume[replayChannelCount] = {};  // 0-64
  uint8_t registerShadow[512] = {};  // last value written to each chip register
  int32_t triggerDepth = 0;
  // Cells played per channel and in all in the running tick, or in the running top-level call of
  // the note player or MIDI input outside a tick; bounded by maxCellsPerChannelTick and
  // maxCellsPerTick.
  uint16_t channelCellCount[replayChannelCount] = {};
  uint16_t tickCellCount = 0;
  bool ticking = false;  // true while tick() runs: its cells share one budget
  // Percussion mode: the channel each drum belongs to, the one that struck it last (-1: none),
  // indexed by DrumKind. Its volume, pitch effects and key off reach the drum; other channels'
  // do not.
  int8_t drumOwner[drumKindCount + 1] = {-1, -1, -1, -1, -1, -1};
  uint8_t lastJamKey = 0;  // character of the sounding computer-keyboard note, 0 if none
  uint8_t channelMeter[replayChannelCount] = {};  // 0-13
  uint8_t channelFlash[replayChannelCount] = {};  // colour attribute of the channel digit
  uint16_t currentOctave = 3;                     // 0-7, base octave of keyboard notes

  // Where the register writes go. chip may be null (nothing is sampled then).
  FmChip* chip = nullptr;
  RegisterTap registerTap = nullptr;
  void* registerTapContext = nullptr;
  ReplayerListener* listener = nullptr;

  // How often the order walk went back to an earlier or the same position while the song kept
  // playing (a wrap at the end or a jump marker back): offline rendering ends on it.
  uint32_t orderLoopCount = 0;
  // Lines stepped since the last start: a pass of the order list ends when the line after its
  // last one is stepped.
  uint32_t lineStepCount = 0;

  // Start-up: the shadow filled with 0xFF, stopAllSound, the chip's start-up registers (OPL3
  // mode, no four-operator channels) and masterVolume 64; the live tune's riff releases reach the
  // replayer that plays it.
  void startUp(FmChip* target);

  // Every chip write: keeps registerShadow and reaches the chip. Registers from 512 up are ignored.
  void setRegister(uint16_t reg, uint8_t value);

  void tick();
  void stepLine();
  void advanceOrder();
  // The three play commands; each stops instead when a song plays. Starting leaves a riff view of
  // the replayer's selection: the focus the front end then gives.
  RiffViewFocus startSong();
  RiffViewFocus startPattern();
  RiffViewFocus startFromLine();
  void stopAllSound();
  void triggerCell(int channel, int octave, int note, int instrument, int effect, int param,
                   int source, int operatorColumn);
  void jamKey(uint8_t character);
  // Solo: channel alone plays, the others stop as their toggles stop them. Soloing the solo
  // channel again brings back exactly the channels that played before; soloing another channel
  // moves the solo and keeps that mask to come back to.
  void toggleSolo(int channel);
  bool isSolo(int channel) const;
  // A channel's key off outside the pattern (computer keyboard, MIDI input): counted as a trigger
  // level like triggerCell, with the meter bump of a note.
  void keyOff(int channel);
  // Called by the player clock; nothing while no song plays or another panel has the side panel.
  void updateChannelMeters();

  // Effects and riffs.
  void tickEffects();
  void tickInstrumentRiff(int channel);
  void tickTrackRiff(int channel);
  void slidePitch(EffectState& state, int channel, int8_t amount, bool toneSlide);
  // The channel's frequency, octave and vibrato offset into both chip channels, key bits kept.
  void writePitch(int channel);
  void applyEffect(int channel, int effect, int param, int source, int operatorColumn);
  void startTrackRiff(int channel, int octave, int note, int effect, int param);
  // True when the riff took the note as its transposition.
  bool startInstrumentRiff(int channel, int octave, int note);
  void setOperatorMultiplier(int channel, int op, int value);
  void setOperatorVolume(int channel, int op, int value);
  void setFeedback(int channel, int pair, int value);

  // The chip side of instruments and notes. Each brings the chip's percussion mode to the tune's
  // switch first (settlePercussion), as the tick does.
  void programInstrument(int channel);
  void noteOn(int channel, int octave, int note);
  void setChannelVolume(int channel, int volume);
  void applyMasterVolume();
  // A note (1-12) or key off (15) of the channel's MIDI instrument (replayer/midiOutput.h).
  void playMidiNote(int channel, int octave, int note, int effect, int param);

  // Percussion mode (replayer/drums.cpp). The chip's mode follows tune.percussion: switched on,
  // register 0xBD bit 5 is set and the channel keys of chip channels 6-8 lifted (they would hold
  // the drums down); switched off, bit 5 and every drum key are cleared. Nothing is written while
  // they agree, so a tune without percussion writes exactly what it always did.
  void settlePercussion();
  // The drum kind of the channel's instrument; drumNone without an instrument.
  DrumKind drumOf(int channel) const;
  // The channel's instrument is a drum that the channel struck last, in a tune with percussion on.
  bool holdsDrum(int channel) const;
  // Operators 2 and 3 of the channel's voice have their chip slots: not on channels 6-8 while
  // percussion is on, where those slots and chip channels 6-8 of the first bank are the drums'.
  bool secondPairFree(int channel) const;
  // The chip slot (offset added to 0x20, 0x40, 0x60, 0x80, 0xE0) of operator op of what the
  // channel plays: its own, or its drum's; -1 when the operator has none there.
  int voiceSlot(int channel, int op) const;

  // Every channel record zeroed with its index set; no drum has an owner.
  void resetChannels();
  // Stops any instrument riff that plays from instrument's riff (before the riff is freed).
  void releaseInstrumentRiff(const Instrument& instrument);
  // The replayer's part of a new tune: all channels enabled, octave 3, not playing, edit mode on,
  // loop pattern off.
  void resetForNewTune();

  bool playing() const { return speedCounter != 0; }
  // The channel's instrument plays on a MIDI device.
  bool playsMidi(int channel) const;

 private:
  void resetForPlay();
  void setUpToneSlide(int channel, EffectState& state, int param);
  void setSpeed(int channel, int param, int source);
  void bumpMeter(int channel);
  // H, J, K, Q and S between the line's ticks (replayer/timedEffects.cpp).
  void startTimedEffect(int channel, int effect, int param, int source);
  bool delayCell(int channel, int octave, int note, int instrument, int param, int source);
  int stepVibrato(EffectState& state);
  void tickTimedEffect(int channel, int source);
  void setArpeggioPitch(int channel, int semitonesUp);
  void cutNote(int channel);
  void retriggerNote(int channel);
  // 0x20, 0x40, 0x60, 0x80 and 0xE0 of one chip slot: s as operator op of instrument, its level
  // scaled by the instrument's and the master volume when op is a carrier.
  void writeOperator(int slot, const Instrument& instrument, int op, const OperatorSettings& s);
  // The drum side of programInstrument, noteOn, writePitch and the retrigger.
  void programDrum(int channel);
  void writeDrumPitch(int channel, int frequency, int octave);
  void keyDrum(DrumKind drum);
  void restrikeDrum(DrumKind drum);
  // Lifts the keys of the drums the channel holds (every drum for -1).
  void releaseDrums(int channel);
  bool pitchWritten = false;  // a slide or an arpeggio wrote the pitch in this tick's effects
};

// The live replayer, which the audio thread ticks.
extern Replayer replayer;

// The chip channels a replayer channel owns (register offsets added to 0xA0, 0xB0, 0xC0) and its
// four operator slots (offsets added to 0x20, 0x40, 0x60, 0x80, 0xE0).
extern const uint16_t chipChannelA[replayChannelCount];
extern const uint16_t chipChannelB[replayChannelCount];
extern const uint16_t operatorSlot[replayChannelCount][4];
// The replayer channel that owns a chip register, or -1 for the chip-wide ones. In percussion
// mode the drums' registers are those of the second pairs of channels 6-8, whichever channel
// struck them.
int registerOwner(uint16_t reg);

// Register 0xBD: xx------ tremolo and vibrato depth (the replayer leaves them 0)
//                --x----- percussion mode   ---xxxxx keys of the bass drum, snare drum, tom,
//                                                    top cymbal and hi-hat
constexpr uint16_t rhythmRegister = 0xBD;
constexpr uint8_t percussionModeBit = 0x20;
constexpr uint8_t drumKeyBits = 0x1F;
constexpr uint8_t drumKeyBit(int drum) {
  return static_cast<uint8_t>(0x20 >> drum);
}
// Where each drum plays: the chip channel whose pitch (0xA0, 0xB0) and outputs (0xC0) it takes,
// and the chip slots of instrument operators 0 and 1 (-1: the drum has no such operator).
struct DrumPlace {
  uint16_t channel;
  int16_t slots[2];
};
extern const DrumPlace drumPlaces[drumKindCount + 1];
