// The effects that act between the ticks of their line: H vibrato, J arpeggio, K note cut,
// Q retrigger and S note delay. Each source runs its own, as with the slides, and a line of the
// source without the effect ends it.
#include <algorithm>

#include "replayer/replayer.h"
#include "tune/tune.h"

namespace {
// A quarter of a sine of 32 steps, peak 255; the vibrato's waveform.
constexpr int sineQuarter[9] = {0, 50, 98, 142, 180, 212, 236, 250, 255};
constexpr int vibratoSteps = 32;

int vibratoWave(int position) {
  position &= vibratoSteps - 1;
  const int half = position & 15;
  const int value = sineQuarter[half <= 8 ? half : 16 - half];
  return position < 16 ? value : -value;
}

// Depth 9 swings 30 F-number steps either way: about a semitone in the middle of any block,
// since every octave spans the same F-numbers.
int vibratoOffset(int position, int depth) {
  return vibratoWave(position) * depth * 10 / (3 * 255);
}

// Semitones counted as the notes are stored: octave 0 note 1 (C#) is 1, octave 7 note 12 (the C
// at the top of block 7, shown C-8) is 96, the highest the chip's blocks reach.
constexpr int highestSemitone = 96;
}  // namespace

void Replayer::startTimedEffect(int channel, int effect, int param, int source) {
  EffectState& state = channels[channel].effects[source];
  switch (effect) {
    case effectVibrato:
      // Either digit 0 keeps what the last H gave.
      if (param / 10 != 0) state.vibratoSpeed = static_cast<uint8_t>(param / 10);
      if (param % 10 != 0) state.vibratoDepth = static_cast<uint8_t>(param % 10);
      break;
    case effectArpeggio:
      if (param != 0) {
        state.arpeggioFirst = static_cast<uint8_t>(param / 10);
        state.arpeggioSecond = static_cast<uint8_t>(param % 10);
      }
      break;
    case effectNoteCut:
      if (param == 0) {
        cutNote(channel);
        return;
      }
      break;
    case effectRetrigger:
      if (param == 0) return;
      break;
    default:
      return;
  }
  state.timedEffect = static_cast<uint8_t>(effect);
  state.timedParam = static_cast<uint8_t>(param);
  state.lineTick = 0;
}

bool Replayer::delayCell(int channel, int octave, int note, int instrument, int param, int source) {
  if (param == 0 || (note == 0 && instrument == 0)) return false;
  EffectState& state = channels[channel].effects[source];
  state.timedEffect = effectNoteDelay;
  state.timedParam = static_cast<uint8_t>(param);
  state.lineTick = 0;
  state.delayedOctave = static_cast<uint8_t>(octave);
  state.delayedNote = static_cast<uint8_t>(note);
  state.delayedInstrument = static_cast<uint8_t>(std::min(instrument, 255));
  return true;
}

int Replayer::stepVibrato(EffectState& state) {
  if (state.timedEffect != effectVibrato) {
    state.vibratoPosition = 0;
    return 0;
  }
  const int offset = vibratoOffset(state.vibratoPosition, state.vibratoDepth);
  state.vibratoPosition =
      static_cast<uint8_t>((state.vibratoPosition + state.vibratoSpeed) & (vibratoSteps - 1));
  return offset;
}

void Replayer::tickTimedEffect(int channel, int source) {
  EffectState& state = channels[channel].effects[source];
  if (state.timedEffect != effectArpeggio && state.arpeggioMoved) {
    // The arpeggio ended: back to the note it played around.
    state.arpeggioMoved = false;
    setArpeggioPitch(channel, 0);
  }
  const int tick = state.lineTick;
  if (state.lineTick < 255) ++state.lineTick;
  const int param = state.timedParam;
  switch (state.timedEffect) {
    case effectArpeggio: {
      const int phase = tick % 3;
      const int up = phase == 0 ? 0 : phase == 1 ? state.arpeggioFirst : state.arpeggioSecond;
      state.arpeggioMoved = true;
      setArpeggioPitch(channel, up);
      break;
    }
    case effectNoteCut:
      if (tick == param) {
        state.timedEffect = 0;
        cutNote(channel);
      }
      break;
    case effectRetrigger:
      if (tick > 0 && tick % param == 0) retriggerNote(channel);
      break;
    case effectNoteDelay:
      if (tick == param) {
        // The cell as it would have played on the line's first tick, without the S.
        state.timedEffect = 0;
        triggerCell(channel, state.delayedOctave, state.delayedNote, state.delayedInstrument, 0, 0,
                    source, 0);
      }
      break;
    default:
      break;
  }
}

void Replayer::setArpeggioPitch(int channel, int semitonesUp) {
  ReplayChannel& c = channels[channel];
  if (c.struckNote < 1 || c.struckNote > 12 || playsMidi(channel)) return;
  int semitone = c.struckOctave * 12 + c.struckNote + semitonesUp;
  // Past the top of block 7 the chord goes on an octave lower rather than flattening out.
  while (semitone > highestSemitone) semitone -= 12;
  const int octave = (semitone - 1) / 12;
  const uint16_t frequency = noteFrequencies[(semitone - 1) % 12 + 1];
  if (frequency == c.frequency && octave == c.octave) return;
  c.frequency = frequency;
  c.octave = static_cast<uint8_t>(octave);
  writePitch(channel);
}

void Replayer::retriggerNote(int channel) {
  ReplayChannel& c = channels[channel];
  if (playsMidi(channel)) {
    // The sounding note again, struck anew.
    if (c.midiNote != 255 && c.struckNote != 0) {
      playMidiNote(channel, c.struckOctave, c.struckNote, 0, 0);
      bumpMeter(channel);
    }
    return;
  }
  // A keyed-off channel stays silent: there is no note to strike again.
  if (!c.keyOnState) return;
  const DrumKind drum = drumOf(channel);
  if (drum != drumNone) {
    if (!holdsDrum(channel)) return;
    restrikeDrum(drum);
    bumpMeter(channel);
    return;
  }
  const uint16_t a = chipChannelA[channel];
  const uint16_t b = chipChannelB[channel];
  const bool secondPair = secondPairFree(channel);
  const bool four = c.instrument && c.instrument->algorithm >= 2 && secondPair;
  // Key off and at once on again, as a cell with an instrument does: the envelopes restart.
  if (secondPair) setRegister(static_cast<uint16_t>(0xB0 + a), registerShadow[0xB0 + a] & 0xDF);
  setRegister(static_cast<uint16_t>(0xB0 + b), registerShadow[0xB0 + b] & 0xDF);
  if (four) setRegister(static_cast<uint16_t>(0xB0 + a), registerShadow[0xB0 + a] | 0x20);
  setRegister(static_cast<uint16_t>(0xB0 + b), registerShadow[0xB0 + b] | 0x20);
  bumpMeter(channel);
}
