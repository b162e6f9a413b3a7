// Effects: what each effect number does when its cell is triggered, the per-tick slides, the pitch
// arithmetic with octave carry, and the operator effects of instrument riffs.
#include <algorithm>

#include "replayer/replayer.h"
#include "tune/tune.h"

namespace {
// One octave step is worth 344 F-number units; the playable range is 342-686.
constexpr int lowestFrequency = 342;
constexpr int highestFrequency = 686;
constexpr int octaveStep = 344;

// A: 1-49 lower the volume by p per tick, 51-99 raise it by p - 50, 50 does nothing.
int8_t volumeSlideFor(int param) {
  return static_cast<int8_t>(param < 50 ? param : 50 - param);
}

}  // namespace

void Replayer::setUpToneSlide(int channel, EffectState& state, int param) {
  if (param != 0) state.toneSpeed = static_cast<uint8_t>(param);
  const int speed = state.toneSpeed;
  if (speed == 0) {
    state.toneStep = 0;
    return;
  }
  const ReplayChannel& c = channels[channel];
  const int current = c.octave * 0x10000 + c.frequency;
  const int target = state.toneOctave * 0x10000 + state.toneTarget;
  if (current > target) {
    state.toneStep = static_cast<int8_t>(-speed);
  } else if (current == target) {
    state.toneStep = 0;
  } else {
    state.toneStep = static_cast<int8_t>(speed);
  }
}

void Replayer::setSpeed(int channel, int param, int source) {
  ReplayChannel& c = channels[channel];
  const auto p = static_cast<uint8_t>(param);
  if (source == patternSource) {
    // F00 stops the song: the counter that says "playing" becomes 0 with the speed.
    tune.speed = p;
    speedCounter = p;
  } else if (source == trackRiffSource) {
    c.trackRiffSpeed = c.trackRiffCounter = p;
  } else {
    c.instrumentRiffSpeed = c.instrumentRiffCounter = p;
  }
}

void Replayer::applyEffect(int channel, int effect, int param, int source, int operatorColumn) {
  EffectState& state = channels[channel].effects[source];
  switch (effect) {
    case effectSlideUp:
      state.slide = static_cast<int8_t>(param);
      break;
    case effectSlideDown:
      state.slide = static_cast<int8_t>(-param);
      break;
    case effectToneSlide:
      setUpToneSlide(channel, state, param);
      break;
    case effectVolumeToneSlide:
      state.volumeSlide = volumeSlideFor(param);
      setUpToneSlide(channel, state, param);
      break;
    case effectVolumeSlide:
      state.volumeSlide = volumeSlideFor(param);
      break;
    case effectSetVolume:
      setChannelVolume(channel, param);
      break;
    case effectLineJump:
      // In riffs D is a loop mark seen by the riff tick's look-ahead.
      if (source == patternSource && param < gridLines) {
        selection.currentLine = param;
        advanceOrder();
      }
      break;
    case effectSetSpeed:
      setSpeed(channel, param, source);
      break;
    case effectMultiplier:
      if (source == instrumentRiffSource) setOperatorMultiplier(channel, operatorColumn, param);
      break;
    case effectFeedback:
      if (source == instrumentRiffSource) setFeedback(channel, param / 10, param % 10);
      break;
    case effectOperatorVolume:
      if (source == instrumentRiffSource) setOperatorVolume(channel, operatorColumn, param);
      break;
    case effectVibrato:
    case effectArpeggio:
    case effectNoteCut:
    case effectRetrigger:
      startTimedEffect(channel, effect, param, source);
      break;
    default:
      break;  // the other numbers do nothing when triggered
  }
}

void Replayer::tickEffects() {
  for (int n = 0; n < replayChannelCount; ++n) {
    ReplayChannel& c = channels[n];
    // The vibratos of all sources add up; they move what the registers hold, never frequency,
    // so slides and tone slides go on from the note's own pitch.
    int offset = 0;
    for (EffectState& state : c.effects) offset += stepVibrato(state);
    const bool offsetChanged = offset != c.pitchOffset;
    c.pitchOffset = static_cast<int16_t>(offset);
    pitchWritten = false;
    for (int source = instrumentRiffSource; source >= patternSource; --source) {
      EffectState& state = c.effects[source];
      if (state.slide != 0) slidePitch(state, n, state.slide, false);
      if (state.volumeSlide != 0) {
        // In 8 bits, and negative as a signed byte means below 0.
        const auto r = static_cast<uint8_t>(channelVolume[n] - state.volumeSlide);
        setChannelVolume(n, static_cast<int8_t>(r) < 0 ? 0 : r);
      }
      if (state.toneStep != 0) slidePitch(state, n, state.toneStep, true);
      if (state.timedEffect != 0 || state.arpeggioMoved) tickTimedEffect(n, source);
    }
    if (offsetChanged && !pitchWritten) writePitch(n);
  }
}

void Replayer::slidePitch(EffectState& state, int channel, int8_t amount, bool toneSlide) {
  ReplayChannel& c = channels[channel];
  // Unsigned 16 bits: a channel that never played (frequency 0) sliding down sees a huge value.
  int f = static_cast<uint16_t>(c.frequency + amount);
  int o = c.octave;
  if (f < lowestFrequency) {
    if (o > 0) {
      --o;
      f += octaveStep;
    } else {
      f = lowestFrequency;
    }
  } else if (f > highestFrequency) {
    if (o < 7) {
      ++o;
      f -= octaveStep;
    } else {
      f = highestFrequency;
    }
  }
  if (toneSlide) {
    const bool reached = amount >= 0
                             ? (o > state.toneOctave || (o == state.toneOctave && f >= state.toneTarget))
                             : (o < state.toneOctave || (o == state.toneOctave && f <= state.toneTarget));
    if (reached) {
      f = state.toneTarget;
      o = state.toneOctave & 7;
    }
  }
  c.frequency = static_cast<uint16_t>(f);
  c.octave = static_cast<uint8_t>(o);
  writePitch(channel);
}

void Replayer::writePitch(int channel) {
  const ReplayChannel& c = channels[channel];
  pitchWritten = true;
  int f = c.frequency;
  const int o = c.octave;
  // A vibrato swings within the block: the F-number field has room above 686 and below 342.
  if (c.pitchOffset != 0) f = std::clamp(f + c.pitchOffset, int{c.detuneDown}, 1023 - c.detuneUp);
  // A drum's pitch is its chip channel's, and moves its partner on that channel too.
  if (drumOf(channel) != drumNone) {
    if (holdsDrum(channel)) writeDrumPitch(channel, f, o);
    return;
  }
  // The key bits stay as the shadows hold them: a slide never keys a note on or off.
  const int fB = f + c.detuneUp;
  const int fA = f - c.detuneDown;
  const uint16_t b = chipChannelB[channel];
  const uint16_t a = chipChannelA[channel];
  setRegister(static_cast<uint16_t>(0xA0 + b), static_cast<uint8_t>(fB & 0xFF));
  setRegister(static_cast<uint16_t>(0xB0 + b),
              static_cast<uint8_t>((registerShadow[0xB0 + b] & 0xE0) | ((fB >> 8) & 3) | (o << 2)));
  if (!secondPairFree(channel)) return;
  setRegister(static_cast<uint16_t>(0xA0 + a), static_cast<uint8_t>(fA & 0xFF));
  setRegister(static_cast<uint16_t>(0xB0 + a),
              static_cast<uint8_t>((registerShadow[0xB0 + a] & 0xE0) | ((fA >> 8) & 3) | (o << 2)));
}

void Replayer::setOperatorMultiplier(int channel, int op, int value) {
  const int slot = voiceSlot(channel, op);
  if (slot < 0) return;
  const auto reg = static_cast<uint16_t>(0x20 + slot);
  setRegister(reg, static_cast<uint8_t>((registerShadow[reg] & 0xF0) | (value & 0x0F)));
}

void Replayer::setOperatorVolume(int channel, int op, int value) {
  const int slot = voiceSlot(channel, op);
  if (slot < 0) return;
  // Total level 63 - value; the channel and master volumes are not applied.
  const auto reg = static_cast<uint16_t>(0x40 + slot);
  setRegister(reg, static_cast<uint8_t>((registerShadow[reg] & 0xC0) | (~value & 0x3F)));
}

void Replayer::setFeedback(int channel, int pair, int value) {
  // Pair 0 is chip channel B (operators 0 and 1), pair 1 chip channel A (operators 2 and 3). Of
  // the drums only the bass drum has feedback, on its pair 0.
  if (pair < 0 || pair > 1) return;
  const DrumKind drum = drumOf(channel);
  if (drum != drumNone && (drum != drumBass || pair != 0 || !holdsDrum(channel))) return;
  if (drum == drumNone && pair == 1 && !secondPairFree(channel)) return;
  const uint16_t offset = drum == drumBass      ? drumPlaces[drumBass].channel
                          : pair == 0 ? chipChannelB[channel]
                                      : chipChannelA[channel];
  const auto reg = static_cast<uint16_t>(0xC0 + offset);
  setRegister(reg, static_cast<uint8_t>((registerShadow[reg] & 0x31) | ((value & 7) << 1)));
}
