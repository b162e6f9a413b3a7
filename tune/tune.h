// The one tune in memory: grids, instruments, order list, description and the selection state
// that the editors move and the replayer plays from.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

constexpr int gridLines = 64;
constexpr int gridChannels = 9;
constexpr int patternCount = 100;
constexpr int trackRiffCount = 10;
constexpr int instrumentCount = 127;  // numbered 1-127
constexpr int orderCapacity = 100;
constexpr int descriptionLines = 22;
constexpr int descriptionColumns = 80;
constexpr int instrumentNameCapacity = 24;

// Block numbers: one number space for every grid the pattern editor and the replayer reach.
constexpr int firstTrackRiffBlock = 200;  // 200-209 are the track riffs R0-R9
constexpr int instrumentRiffSlot = 255;   // the riff of the instrument being edited, "IR"
constexpr int blockCount = 256;
constexpr bool isTrackRiffBlock(int block) {
  return block >= firstTrackRiffBlock && block < firstTrackRiffBlock + trackRiffCount;
}

constexpr int defaultSpeed = 6;
constexpr int defaultBpm = 125;
constexpr int minBpm = 46;
constexpr int maxBpm = 300;

// Note values in the low nibble of noteOctave: 1-12 are C# .. C (12 is the C above B, shown with
// octave + 1); 13-15 all sound as key off, 15 is the one the editor writes.
constexpr uint8_t noteOff = 15;

struct PatternItem {
  uint8_t noteOctave = 0;  // bits 0-3 note, bits 4-6 octave; bit 7 stays 0 in memory
  uint8_t instrument = 0;  // 0 none, 1-127
  uint8_t effect = 0;      // 0 none, 1-31
  uint8_t param = 0;       // 0-99

  // A lone param does not count: such an item is neither drawn as used nor stored.
  bool empty() const { return noteOctave == 0 && instrument == 0 && effect == 0; }
  uint8_t note() const { return noteOctave & 0x0F; }
  uint8_t octave() const { return (noteOctave >> 4) & 0x07; }
};
static_assert(sizeof(PatternItem) == 4);

// 64 lines x 9 channels, line-major: the item of line L, channel C is byte L * 36 + C * 4.
struct Grid {
  std::array<PatternItem, gridLines * gridChannels> items{};

  PatternItem& at(int line, int channel) { return items[line * gridChannels + channel]; }
  const PatternItem& at(int line, int channel) const {
    return items[line * gridChannels + channel];
  }
  // PatternItem is four plain bytes, so all zero bits are the empty item.
  void clear() { std::memset(static_cast<void*>(items.data()), 0, sizeof items); }
  bool hasItems() const;  // some item is non-empty, i.e. the grid packs to at least one byte
  bool allZero() const;   // every byte 0: the quick test that most grids of a tune pass
};
static_assert(sizeof(Grid) == 2304);
using Pattern = Grid;
using Riff = Grid;

// volume and sustain are held bigger-is-louder; the chip and the file forms take the complement.
struct OperatorSettings {
  uint8_t tremolo = 0;     // 0-1
  uint8_t vibrato = 0;     // 0-1
  uint8_t sustaining = 0;  // 0-1
  uint8_t scaleRate = 0;   // 0-1
  uint8_t multiplier = 0;  // 0-15
  uint8_t scaleLevel = 0;  // 0-3
  uint8_t volume = 0;      // 0-63, 63 loudest
  uint8_t attack = 0;      // 0-15
  uint8_t decay = 0;       // 0-15
  uint8_t sustain = 0;     // 0-15, 15 highest level
  uint8_t release = 0;     // 0-15
  uint8_t waveType = 0;    // 0-7
};
static_assert(sizeof(OperatorSettings) == 12);
bool operator==(const OperatorSettings& a, const OperatorSettings& b);

constexpr uint8_t midiAlgorithm = 7;

// The chip's five percussion-mode drums, as an instrument names the one it plays (0: none, a
// melodic voice). The numbers follow the key bits of register 0xBD, bit 4 down to bit 0.
enum DrumKind : uint8_t {
  drumNone = 0,
  drumBass = 1,
  drumSnare = 2,
  drumTom = 3,
  drumCymbal = 4,
  drumHiHat = 5,
};
constexpr int drumKindCount = 5;
constexpr bool isDrumKind(int kind) {
  return kind >= drumBass && kind <= drumHiHat;
}
// "bass drum", "snare drum", "tom", "top cymbal", "hi-hat"; "none" for 0 and out of range.
std::string_view drumName(int kind);
// The drum that shares the chip channel, and with it the pitch and the stereo place, of this one:
// the snare drum and the hi-hat, the tom and the top cymbal; drumNone for the bass drum.
DrumKind drumPartner(int kind);

// Everything an instrument holds but its riff. Copying and comparing take this struct whole (the
// compiler writes both, for every field it has), so a field added here is copied, compared, kept
// by the undo history and checked by the tests without more code; only the file forms need their
// own, and tune/packing.cpp does not build until they have it.
struct InstrumentSettings {
  std::array<OperatorSettings, 4> operators{};
  uint8_t feedback[2] = {0, 0};  // 0-7, operator pair 0 (operators 0-1) and pair 1 (2-3)
  uint8_t panning[2] = {0, 0};   // 0-2 per pair
  uint8_t algorithm = 0;         // 0-6 FM, 7 MIDI output
  uint8_t detune = 0;            // 0-15
  uint8_t volume = 64;           // 0-64
  uint8_t nameLength = 4;        // 0-24 valid characters of name
  char name[instrumentNameCapacity + 1] = {'.', 'I', 'N', 'S'};  // not terminated
  uint8_t riffSpeed = 6;                                         // 0-15
  uint8_t midiPort = 0;        // 0-15
  uint8_t midiChannel = 0;     // 0-15
  uint8_t midiOctave = 4;      // 0-7
  uint8_t midiProgram = 0;     // 0 none, else program + 1
  uint8_t midiBankLow = 0;     // 0 none, else bank select value + 1
  uint8_t midiBankHigh = 0;    // 0 none, else bank select value + 1
  // A DrumKind: the instrument plays that drum of the chip's percussion mode (FM only: a MIDI
  // instrument plays no drum whatever this holds).
  uint8_t drum = drumNone;

  // Every field, the name's bytes past nameLength included.
  bool operator==(const InstrumentSettings&) const = default;

  // The drum the instrument plays, or drumNone.
  DrumKind drumKind() const {
    return algorithm < midiAlgorithm && isDrumKind(drum) ? static_cast<DrumKind>(drum) : drumNone;
  }

  std::string_view nameText() const {
    return {name,
            nameLength <= instrumentNameCapacity ? nameLength : size_t{instrumentNameCapacity}};
  }
};

struct Instrument : InstrumentSettings {
  std::unique_ptr<Riff> riff;  // owned; null when the instrument has no riff
};

// Which operators are carriers (their volume is heard) for FM algorithms 0-6.
extern const bool carrierTable[7][4];
// Whether operator op (0-3) of the instrument is heard by its volume: by carrierTable for a voice;
// for a drum operator 0 alone (the bass drum's operator 1 modulates it or is not heard at all).
bool isCarrier(const InstrumentSettings& instrument, int op);

// An FM instrument with a carrier of non-zero volume (a drum: operator 0), or any MIDI instrument.
bool isAudible(const Instrument& instrument);
// Every field equal to those of a cleared instrument (riff: none).
bool isCleared(const Instrument& instrument);

// Entry with bit 7 set: jump marker to the order index in the low 7 bits.
struct OrderList {
  uint8_t length = 1;  // 1-100 (a tune file may say 0)
  std::array<uint8_t, orderCapacity> entries{};
  bool operator==(const OrderList&) const = default;
};
constexpr uint8_t jumpMarkerBit = 0x80;

using Description = std::array<std::array<uint8_t, descriptionColumns>, descriptionLines>;

// Not copyable: blocks points into the object itself. A loader builds a second Tune and hands it
// to replaceTune.
struct Tune {
  Tune();
  Tune(const Tune&) = delete;
  Tune& operator=(const Tune&) = delete;

  // Indexed by block number: 0-99 patterns, 200-209 track riffs, 255 the edited instrument riff
  // (not owned), null elsewhere.
  std::array<Grid*, blockCount> blocks{};
  std::array<Pattern, patternCount> patterns;
  std::array<Riff, trackRiffCount> trackRiffs;
  std::array<Instrument, instrumentCount> instruments;  // instruments[n - 1] is instrument n
  Instrument instrumentBuffer;                          // the instrument editor's copy buffer
  OrderList orderList;
  Description description;
  uint8_t speed = defaultSpeed;  // ticks per line, 1-31 from the editor
  uint16_t bpm = defaultBpm;     // 46-300
  bool slowTimer = false;        // play at about 18.2 Hz instead of the BPM rate
  // The effects H, J, K, Q and S act. Off only for a tune from a file written before they
  // existed that holds one of those numbers: there they did nothing, and still do.
  bool extendedEffects = true;
  // The chip's percussion mode: drum instruments sound, and the second operator pair of
  // channels 7-9 belongs to the drums.
  bool percussion = false;

  Instrument& instrument(int number) { return instruments[number - 1]; }
  const Instrument& instrument(int number) const { return instruments[number - 1]; }
  Riff& trackRiff(int index) { return trackRiffs[index]; }
};

// The live tune.
extern Tune tune;

// What the editors have selected; the edit cursor is also the play position: the replayer plays
// currentLine of currentPattern and walks orderPosition.
struct Selection {
  int currentPattern = 0;  // block number shown and edited: 0-99, 200-209 or 255
  int currentLine = 0, currentChannel = 0, currentColumn = 0;
  // The partner that the riff toggle swaps with, and its cursor.
  int otherPattern = firstTrackRiffBlock, otherLine = 0, otherChannel = 0, otherColumn = 0;
  // Where instrument riff editing returns to.
  int savedPattern = 0, savedLine = 0, savedChannel = 0, savedColumn = 0;
  int currentInstrument = 1;  // 1-127
  int orderPosition = 0;
};
extern Selection selection;

// Told about changes that others holding pointers into the tune must follow: the replayer runs
// instrument riffs from the instruments' own grids.
class TuneListener {
 public:
  // Before an instrument's riff is freed: nothing may run from it any more.
  virtual void instrumentRiffReleased(const Instrument& instrument) = 0;

 protected:
  ~TuneListener() = default;
};
// Set by the replayer at start-up; null where nothing plays.
extern TuneListener* tuneListener;

inline constexpr std::string_view riffMemoryMessage =
    "** ERROR: Not enough memory to add riff to instrument **";

// The effect numbers that did nothing before the tune flag extendedEffects: H vibrato,
// J arpeggio, K note cut, Q retrigger, S note delay.
enum ExtendedEffect : uint8_t {
  effectVibrato = 17,    // H
  effectArpeggio = 19,   // J
  effectNoteCut = 20,    // K
  effectRetrigger = 26,  // Q
  effectNoteDelay = 28,  // S
};
constexpr bool isExtendedEffect(int effect) {
  return effect == effectVibrato || effect == effectArpeggio || effect == effectNoteCut ||
         effect == effectRetrigger || effect == effectNoteDelay;
}
// Cells of the patterns, track riffs and instrument riffs whose effect is one of those numbers;
// storedOnly: only the riffs of the instruments a tune file stores (the audible ones).
int countExtendedEffectCells(const Tune& t, bool storedOnly = false);

// Every field 0 except volume 64, riffSpeed 6, midiOctave 4 and the name ".INS"; releases the riff.
void clearInstrument(Instrument& instrument);
// Allocates a zeroed riff if there is none. False when memory runs out (the caller reports
// riffMemoryMessage).
bool ensureInstrumentRiff(Instrument& instrument);
// Stops every replay channel using the riff, then frees it.
void dropInstrumentRiff(Instrument& instrument);
// Replaces target by source, releasing target's old riff properly first; source ends cleared.
void replaceInstrument(Instrument& target, Instrument& source);
// Every field but the riff.
void copyInstrumentSettings(const Instrument& source, Instrument& target);
// A full copy, riff included; false when the riff cannot be allocated (target unchanged then).
bool copyInstrument(const Instrument& source, Instrument& target);
// Instrument 1 of a new tune.
void setStartSound(Instrument& instrument);

// The replayer reads the live tune on the audio thread at every tick: callers on the main thread
// hold AudioStateLock (base/audioStateLock.h, docs/threads.md) around newTune, replaceTune, the
// riff functions and every edit, and never while a question waits for a key.

// The tune's own content back to a new tune: grids, order list, description, speed, BPM, timer
// mode, and the instruments unless kept. No selection state.
void resetTuneContent(Tune& target, bool keepInstruments);
// The live tune and the selection become new. What a new tune resets beyond the tune (the
// replayer, the editors) is for the callers: the replayer's resetForNewTune, the front end's
// own resets.
void newTune(bool keepInstruments);
// A tune read into its own object replaces the live one (as after newTune, then its content; the
// BPM is clamped to 46-300). loaded ends holding a new tune's content.
void replaceTune(Tune& loaded);
// Swaps the content of two tunes (grids, instruments with their riffs, copy buffer, order list,
// description, speed, BPM, timer mode, effects and percussion switches); each keeps its own block
// table, block 255 is left alone.
// The listener hears of the riffs only when one of them is the live tune.
void swapTuneContent(Tune& a, Tune& b);
// Copies source's content into target (the same parts as the swap), riffs into riffs of target's
// own; source is only read. For a target with no riffs (a new tune) nothing but the two tunes is
// touched. False when memory for a riff ran out (target then holds part of the copy).
bool copyTuneContent(const Tune& source, Tune& target);

// Clamps to 46-300 and stores. The player clock follows the tune's BPM at its next period.
void setBpm(int bpm);
int bpmTickRate(int bpm);
std::string bpmHertzText(int bpm);  // 125 gives "50.0 Hertz"
