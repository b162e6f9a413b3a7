// Reading FM instruments from their text form.
#include "tool/instrumentText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "tool/toolIo.h"

namespace {
constexpr std::string_view instrumentKeywords[] = {
    "name", "algorithm", "feedback", "panning", "detune", "volume", "riffspeed",
    "drum", "op1",       "op2",      "op3",     "op4",    "riff",
};

struct OperatorField {
  std::string_view word;
  uint8_t OperatorSettings::*field;
  int max;  // 1 for the flags, which take no value
  bool flag;
};
constexpr OperatorField operatorFields[] = {
    {"tremolo", &OperatorSettings::tremolo, 1, true},
    {"vibrato", &OperatorSettings::vibrato, 1, true},
    {"sustaining", &OperatorSettings::sustaining, 1, true},
    {"scalerate", &OperatorSettings::scaleRate, 1, true},
    {"multiplier", &OperatorSettings::multiplier, 15, false},
    {"scalelevel", &OperatorSettings::scaleLevel, 3, false},
    {"volume", &OperatorSettings::volume, 63, false},
    {"attack", &OperatorSettings::attack, 15, false},
    {"decay", &OperatorSettings::decay, 15, false},
    {"sustain", &OperatorSettings::sustain, 15, false},
    {"release", &OperatorSettings::release, 15, false},
    {"wave", &OperatorSettings::waveType, 7, false},
};
static_assert(std::size(operatorFields) == sizeof(OperatorSettings));

constexpr std::string_view panningWords[] = {"center", "right", "left"};
// By DrumKind.
constexpr std::string_view drumWords[] = {"none", "bass", "snare", "tom", "cymbal", "hihat"};

bool parseOperator(SourceReader& reader, const SourceLine& line, OperatorSettings& op) {
  op = OperatorSettings{};
  for (size_t k = 1; k < line.tokens.size(); ++k) {
    const SourceToken& token = line.tokens[k];
    const auto found = std::find_if(std::begin(operatorFields), std::end(operatorFields),
                                    [&](const OperatorField& f) { return isWord(token, f.word); });
    if (found == std::end(operatorFields)) {
      return reader.fail(line, "'" + messageText(token.text) + "' is not an operator setting");
    }
    if (found->flag) {
      op.*(found->field) = 1;
      continue;
    }
    int value = 0;
    if (k + 1 >= line.tokens.size() || !parseNumber(line.tokens[k + 1], 0, found->max, value)) {
      return reader.fail(
          line, std::string(found->word) + " takes a number 0-" + std::to_string(found->max));
    }
    op.*(found->field) = static_cast<uint8_t>(value);
    ++k;
  }
  return true;
}

// The settings of the instrument as a whole, several to a line: "algorithm 4  feedback 2 5".
// feedback and panning take one value for both pairs, or one for each.
bool parseSettings(SourceReader& reader, const SourceLine& line, Instrument& instrument) {
  const std::vector<SourceToken>& tokens = line.tokens;
  size_t k = 0;
  auto number = [&](std::string_view word, int max, uint8_t& field) {
    int value = 0;
    if (k >= tokens.size() || !parseNumber(tokens[k], 0, max, value)) {
      return reader.fail(line, std::string(word) + " takes a number 0-" + std::to_string(max));
    }
    field = static_cast<uint8_t>(value);
    ++k;
    return true;
  };
  auto panning = [&](uint8_t& field) {
    const auto found =
        std::find_if(std::begin(panningWords), std::end(panningWords),
                     [&](std::string_view w) { return k < tokens.size() && isWord(tokens[k], w); });
    if (found == std::end(panningWords)) return false;
    field = static_cast<uint8_t>(found - std::begin(panningWords));
    ++k;
    return true;
  };
  while (k < tokens.size()) {
    const SourceToken& word = tokens[k++];
    bool ok = true;
    if (isWord(word, "algorithm")) {
      ok = number("algorithm", 6, instrument.algorithm);
    } else if (isWord(word, "detune")) {
      ok = number("detune", 15, instrument.detune);
    } else if (isWord(word, "volume")) {
      ok = number("volume", 64, instrument.volume);
    } else if (isWord(word, "riffspeed")) {
      ok = number("riffspeed", 15, instrument.riffSpeed);
    } else if (isWord(word, "feedback")) {
      ok = number("feedback", 7, instrument.feedback[0]);
      instrument.feedback[1] = instrument.feedback[0];
      int second = 0;
      if (ok && k < tokens.size() && parseNumber(tokens[k], 0, 7, second)) {
        instrument.feedback[1] = static_cast<uint8_t>(second);
        ++k;
      }
    } else if (isWord(word, "drum")) {
      const auto found = std::find_if(std::begin(drumWords), std::end(drumWords), [&](auto w) {
        return k < tokens.size() && isWord(tokens[k], w);
      });
      if (found == std::end(drumWords)) {
        return reader.fail(line, "drum is none, bass, snare, tom, cymbal or hihat");
      }
      instrument.drum = static_cast<uint8_t>(found - std::begin(drumWords));
      ++k;
    } else if (isWord(word, "panning")) {
      if (!panning(instrument.panning[0]))
        return reader.fail(line, "panning is center, left or right");
      instrument.panning[1] = instrument.panning[0];
      panning(instrument.panning[1]);
    } else {
      ok = reader.fail(line, "'" + messageText(word.text) + "' is not an instrument setting");
    }
    if (!ok) return false;
  }
  return true;
}
}  // namespace

bool isInstrumentLine(const SourceLine& line) {
  const SourceToken& first = line.tokens[0];
  // "riff R0" starts a track riff in a tune; the instrument's riff stands alone.
  if (isWord(first, "riff") && line.tokens.size() != 1) return false;
  return std::any_of(std::begin(instrumentKeywords), std::end(instrumentKeywords),
                     [&](std::string_view word) { return isWord(first, word); });
}

bool setInstrumentName(Instrument& instrument, std::string_view name, std::string& why) {
  if (name.empty() || name.size() > instrumentNameCapacity) {
    why = "a name has 1-24 characters";
    return false;
  }
  if (std::any_of(name.begin(), name.end(), [](char c) { return c < 0x20 || c > 0x7E; })) {
    why = "a name is written in printable ASCII";
    return false;
  }
  std::memset(instrument.name, 0, sizeof instrument.name);
  std::memcpy(instrument.name, name.data(), name.size());
  instrument.nameLength = static_cast<uint8_t>(name.size());
  return true;
}

bool parseInstrumentBody(SourceReader& reader, const SequenceMacros& macros, Instrument& instrument,
                         int headerLine) {
  int lastFourOperatorLine = 0;
  int lastSecondOperatorLine = 0;
  while (!reader.atEnd() && isInstrumentLine(reader.line())) {
    const SourceLine& line = reader.line();
    ++reader.pos;
    const std::string& word = line.tokens[0].text;
    bool ok = true;
    if (word == "name") {
      std::string why;
      if (line.tokens.size() != 2 || !line.tokens[1].quoted) {
        ok = reader.fail(line, "name takes a name in quotes");
      } else if (!setInstrumentName(instrument, line.tokens[1].text, why)) {
        ok = reader.fail(line, why);
      }
    } else if (word == "riff") {
      auto riff = std::make_unique<Riff>();
      if (!parseGridBlock(reader, macros, GridKind::instrumentRiff, *riff)) return false;
      if (riff->hasItems()) {
        instrument.riff = std::move(riff);
      } else {
        instrument.riff.reset();
      }
    } else if (word.size() == 3 && word[0] == 'o' && word[1] == 'p') {
      const int op = word[2] - '1';
      if (op >= 2) lastFourOperatorLine = line.number;
      if (op == 1) lastSecondOperatorLine = line.number;
      ok = parseOperator(reader, line, instrument.operators[static_cast<size_t>(op)]);
    } else {
      ok = parseSettings(reader, line, instrument);
    }
    if (!ok) return false;
  }
  const DrumKind drum = instrument.drumKind();
  if (drum != drumNone && instrument.algorithm > 1) {
    return reader.fail(headerLine, "a drum has algorithm 0 or 1");
  }
  // Written settings that a drum would never let be heard are a mistake worth saying.
  if (drum != drumNone && drum != drumBass && lastSecondOperatorLine != 0) {
    return reader.fail(lastSecondOperatorLine,
                       "the " + std::string(drumName(drum)) + " plays operator 1 only");
  }
  if (instrument.algorithm <= 1) {
    if (lastFourOperatorLine != 0) {
      return reader.fail(lastFourOperatorLine, "algorithms 0 and 1 have operators 1 and 2 only");
    }
    instrument.operators[2] = OperatorSettings{};
    instrument.operators[3] = OperatorSettings{};
  }
  if (!isAudible(instrument))
    return reader.fail(headerLine, "no carrier of the instrument is heard");
  return true;
}
