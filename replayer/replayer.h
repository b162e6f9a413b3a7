// The replayer: plays the tune tick by tick into chip registers and MIDI messages. Its state is a
// set of globals shared with the editors and the player clock; the play position is the editors'
// selection state (currentPattern, currentLine, orderPosition).
#pragma once

#include <cstdint>

struct FmChip;
struct Instrument;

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
};

struct ReplayChannel {
  uint8_t index = 0;
  EffectState effects[3];  // indexed by source
  Instrument* instrument = nullptr;
  uint8_t detuneUp = 0;
  uint8_t detuneDown = 0;
  uint16_t frequency = 0;  // F-number, 342-686 once a note has played
  uint8_t octave = 0;      // block 0-7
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

extern ReplayChannel replayChannels[replayChannelCount];
// Ticks left until the next line; non-zero means a song plays.
extern uint16_t speedCounter;
// Edit mode, loop pattern, the redraw suppressions and value entry. The slow timer mode is held by
// tune.slowTimer alone (it is part of the tune and its files), so bit 4 is never used.
extern uint16_t playFlags;
extern uint16_t channelEnableMask;  // bit n: channel n plays
extern uint16_t masterVolume;       // 0-64
extern uint8_t channelVolume[replayChannelCount];  // 0-64
extern uint8_t registerShadow[512];  // last value written to each chip register
extern int32_t triggerDepth;
// Cells played per channel and in all in the running tick, or in the running top-level call of the
// note player or MIDI input outside a tick; bounded by maxCellsPerChannelTick and maxCellsPerTick.
extern uint16_t channelCellCount[replayChannelCount];
extern uint16_t tickCellCount;
extern uint8_t lastJamKey;  // character of the sounding computer-keyboard note, 0 if none
extern uint8_t channelMeter[replayChannelCount];  // 0-13
extern uint8_t channelFlash[replayChannelCount];  // colour attribute of the channel digit
extern uint16_t currentOctave;                    // 0-7, base octave of keyboard notes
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

// Where the register writes go. replayerChip may be null (nothing is sampled then); registerTap,
// when set, sees every write after the chip (register logs in tests, per-channel rendering).
extern FmChip* replayerChip;
using RegisterTap = void (*)(void* context, uint16_t reg, uint8_t value);
extern RegisterTap registerTap;
extern void* registerTapContext;

// Counts how often the order walk went back to an earlier or the same position while the song
// kept playing (a wrap at the end or a jump marker back): offline rendering ends on it.
extern uint32_t orderLoopCount;
// Lines stepped since the last start: a pass of the order list ends when the line after its last
// one is stepped.
extern uint32_t lineStepCount;

// What the replayer changed that the front end shows. The audio thread only records; the main
// thread takes the marks (under the audio state lock) and draws.
struct ShellMarks {
  bool redrawPatternView = false;  // a line step while the full-screen view is closed
  bool redrawPlayPosition = false;  // a line step: status fields and order list
  bool metersChanged = false;       // meterLevel/meterFlash hold what the meter panel shows
  uint8_t meterLevel[replayChannelCount] = {};
  uint8_t meterFlash[replayChannelCount] = {};
  bool restoreLogo = false;         // put the logo panel back into the side panel
  bool clearStatusMessage = false;  // the status message timer ran out
  bool wavWriteFailed = false;      // a finished WAV recording could not be written whole
};
extern ShellMarks shellMarks;
// A copy of the marks, which are then cleared.
ShellMarks takeShellMarks();

// The interface state the replayer and the player clock consult (owned by the shell's screen).
extern bool trackDisplayMaximised;
extern uint16_t sidePanelHold;       // interface timer steps until the side panel may change
extern uint16_t statusMessageTimer;  // interface timer steps until the status message goes

// Every chip write: keeps registerShadow and reaches the chip. Registers from 512 up are ignored.
void setRegister(uint16_t reg, uint8_t value);

namespace Replayer {
void tick();
void stepLine();
void advanceOrder();
void startSong();
void startPattern();
void startFromLine();
void stopAllSound();
void triggerCell(int channel, int octave, int note, int instrument, int effect, int param,
                 int source, int operatorColumn);
void jamKey(uint8_t character);
void updateChannelMeters();

// Effects and riffs.
void tickEffects();
void tickInstrumentRiff(int channel);
void tickTrackRiff(int channel);
void slidePitch(EffectState& state, int channel, int8_t amount, bool toneSlide);
void applyEffect(int channel, int effect, int param, int source, int operatorColumn);
void startTrackRiff(int channel, int octave, int note, int effect, int param);
// True when the riff took the note as its transposition.
bool startInstrumentRiff(int channel, int octave, int note);
void setOperatorMultiplier(int channel, int op, int value);
void setOperatorVolume(int channel, int op, int value);
void setFeedback(int channel, int pair, int value);

// The chip side of instruments and notes.
void programInstrument(int channel);
void noteOn(int channel, int octave, int note);
void setChannelVolume(int channel, int volume);
void applyMasterVolume();

// Every channel record zeroed with its index set.
void resetChannels();
// Stops any instrument riff that plays from instrument's riff (before the riff is freed).
void releaseInstrumentRiff(const Instrument& instrument);
// The replayer's part of a new tune: all channels enabled, octave 3, not playing, edit mode on,
// loop pattern off. The shell's resetForNewTune hook calls it.
void resetForNewTune();
}  // namespace Replayer

// Start-up: the shadow filled with 0xFF, stopAllSound, the chip's start-up registers (OPL3 mode,
// no four-operator channels), masterVolume 64, and the tune hooks the replayer answers.
void startUpReplayer(FmChip* chip);

// The chip channels a replayer channel owns (register offsets added to 0xA0, 0xB0, 0xC0) and its
// four operator slots (offsets added to 0x20, 0x40, 0x60, 0x80, 0xE0).
extern const uint16_t chipChannelA[replayChannelCount];
extern const uint16_t chipChannelB[replayChannelCount];
extern const uint16_t operatorSlot[replayChannelCount][4];
// The replayer channel that owns a chip register, or -1 for the chip-wide ones.
int registerOwner(uint16_t reg);
