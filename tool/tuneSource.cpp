// Reading a tune from its text form.
#include "tool/tuneSource.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "tool/gridText.h"
#include "tool/instrumentText.h"
#include "tool/presetSource.h"
#include "tool/toolIo.h"

namespace {

struct TuneParser {
  SourceReader& reader;
  std::string directory;
  Tune& tune;
  SequenceMacros macros;
  std::unique_ptr<PresetLibrary> presets;
  bool instrumentDefined[instrumentCount] = {};
  int instrumentLine[instrumentCount] = {};
  bool patternDefined[patternCount] = {};
  bool riffDefined[trackRiffCount] = {};
  bool orderGiven = false;
  int descriptionLine = 0;

  bool presetsStatement(const SourceLine& line) {
    if (line.tokens.size() != 2 || !line.tokens[1].quoted) {
      return reader.fail(line, "presets takes a file name in quotes");
    }
    if (presets) return reader.fail(line, "presets is given twice");
    std::filesystem::path path(line.tokens[1].text);
    if (path.is_relative()) path = std::filesystem::path(directory) / path;
    presets = std::make_unique<PresetLibrary>();
    std::string error;
    if (!readPresetLibrary(path.string(), *presets, error)) {
      return reader.fail(line, "the presets do not read: " + error);
    }
    return true;
  }

  // "speed 6  bpm 125  slowtimer  percussion": the tune's timing and switches, several to a line.
  bool settingsStatement(const SourceLine& line) {
    const std::vector<SourceToken>& tokens = line.tokens;
    for (size_t k = 0; k < tokens.size();) {
      const SourceToken& word = tokens[k++];
      if (isWord(word, "slowtimer")) {
        tune.slowTimer = true;
        continue;
      }
      if (isWord(word, "percussion")) {
        tune.percussion = true;
        continue;
      }
      const bool speed = isWord(word, "speed");
      if (!speed && !isWord(word, "bpm")) {
        return reader.fail(line, "'" + messageText(word.text) +
                                     "' is not speed, bpm, slowtimer or percussion");
      }
      const int min = speed ? 1 : minBpm;
      const int max = speed ? 31 : maxBpm;
      int value = 0;
      if (k >= tokens.size() || !parseNumber(tokens[k], min, max, value)) {
        return reader.fail(
            line, word.text + " takes a number " + std::to_string(min) + "-" + std::to_string(max));
      }
      ++k;
      if (speed) {
        tune.speed = static_cast<uint8_t>(value);
      } else {
        tune.bpm = static_cast<uint16_t>(value);
      }
    }
    return true;
  }

  bool descriptionBlock(const SourceLine& header) {
    if (descriptionLine != 0) return reader.fail(header, "the description is given twice");
    descriptionLine = header.number;
    int row = 0;
    for (;;) {
      if (reader.atEnd()) return reader.fail(header, "the description has no 'end'");
      const SourceLine& line = reader.line();
      ++reader.pos;
      if (line.tokens.size() == 1 && isWord(line.tokens[0], "end")) return true;
      for (const SourceToken& token : line.tokens) {
        if (!token.quoted) return reader.fail(line, "description lines are written in quotes");
        if (row >= descriptionLines) return reader.fail(line, "the description has 22 lines");
        if (token.text.size() > static_cast<size_t>(descriptionColumns)) {
          return reader.fail(line, "a description line has at most 80 characters");
        }
        if (std::any_of(token.text.begin(), token.text.end(),
                        [](char c) { return c < 0x20 || c > 0x7E; })) {
          return reader.fail(line, "the description is written in printable ASCII");
        }
        std::copy(token.text.begin(), token.text.end(), tune.description[row].begin());
        ++row;
      }
    }
  }

  bool instrumentStatement(const SourceLine& line) {
    int number = 0;
    if (line.tokens.size() < 2 || !parseNumber(line.tokens[1], 1, instrumentCount, number)) {
      return reader.fail(line, "an instrument is written: instrument 1-127 \"Name\"");
    }
    if (instrumentDefined[number - 1]) {
      return reader.fail(line, "instrument " + std::to_string(number) + " is defined twice");
    }
    instrumentDefined[number - 1] = true;
    instrumentLine[number - 1] = line.number;
    Instrument& instrument = tune.instrument(number);
    clearInstrument(instrument);
    if (line.tokens.size() == 3 && line.tokens[2].quoted) {
      std::string why;
      if (!setInstrumentName(instrument, line.tokens[2].text, why)) return reader.fail(line, why);
    } else if (line.tokens.size() == 5 && isWord(line.tokens[2], "preset") &&
               line.tokens[3].quoted && line.tokens[4].quoted) {
      if (!presets) return reader.fail(line, "a preset needs the presets statement before it");
      const Instrument* preset = findPreset(*presets, line.tokens[3].text, line.tokens[4].text);
      if (!preset) {
        return reader.fail(line, "no preset \"" + messageText(line.tokens[4].text) + "\" in \"" +
                                     messageText(line.tokens[3].text) + "\"");
      }
      if (!copyInstrument(*preset, instrument)) return reader.fail(line, "out of memory");
    } else {
      return reader.fail(line,
                         "an instrument is written: instrument 1-127 \"Name\", or "
                         "instrument 1-127 preset \"Category\" \"Name\"");
    }
    const int header = line.number;
    ++reader.pos;
    return parseInstrumentBody(reader, macros, instrument, header);
  }

  bool gridStatement(const SourceLine& line, bool riff) {
    int number = 0;
    const bool named =
        line.tokens.size() == 2 && !line.tokens[1].quoted &&
        (riff ? line.tokens[1].text.size() == 2 && line.tokens[1].text[0] == 'R' &&
                    parseNumber(std::string_view(line.tokens[1].text).substr(1), 0, 9, number)
              : parseNumber(line.tokens[1], 0, patternCount - 1, number));
    if (!named) {
      return reader.fail(line, riff ? "a track riff is written: riff R0 to riff R9"
                                    : "a pattern is written: pattern 0-99");
    }
    bool& defined = riff ? riffDefined[number] : patternDefined[number];
    if (defined) {
      return reader.fail(line,
                         (riff ? "riff " : "pattern ") + line.tokens[1].text + " is written twice");
    }
    defined = true;
    ++reader.pos;
    Grid& grid = riff ? tune.trackRiff(number) : tune.patterns[static_cast<size_t>(number)];
    return parseGridBlock(reader, macros, riff ? GridKind::trackRiff : GridKind::pattern, grid);
  }

  bool orderStatement(const SourceLine& line) {
    OrderList& order = tune.orderList;
    if (!orderGiven) order.length = 0;
    orderGiven = true;
    for (size_t k = 1; k < line.tokens.size(); ++k) {
      const SourceToken& token = line.tokens[k];
      int value = 0;
      const bool jump = !token.quoted && token.text.size() > 1 && token.text[0] == '>';
      const bool ok =
          jump ? parseNumber(std::string_view(token.text).substr(1), 0, orderCapacity - 1, value)
               : parseNumber(token, 0, patternCount - 1, value);
      if (!ok) return reader.fail(line, "an order entry is a pattern 0-99 or a jump >0 to >99");
      if (order.length >= orderCapacity) return reader.fail(line, "the order list has 100 entries");
      if (jump && order.length == 0) return reader.fail(line, "the first entry cannot be a jump");
      order.entries[order.length++] = static_cast<uint8_t>(jump ? (jumpMarkerBit | value) : value);
    }
    if (order.length == 0) return reader.fail(line, "the order list needs an entry");
    return true;
  }

  // A note played with an instrument nobody defined is silent, and the tune file drops it.
  bool checkInstrumentsDefined(const Grid& grid, const std::string& where) {
    for (const PatternItem& item : grid.items) {
      if (item.instrument != 0 && !instrumentDefined[item.instrument - 1]) {
        return reader.fail(0, where + " plays instrument " + std::to_string(item.instrument) +
                                  ", which is not defined");
      }
    }
    return true;
  }

  bool statement() {
    const SourceLine& line = reader.line();
    const SourceToken& first = line.tokens[0];
    if (isWord(first, "presets")) {
      ++reader.pos;
      return presetsStatement(line);
    }
    if (isWord(first, "speed") || isWord(first, "bpm") || isWord(first, "slowtimer") ||
        isWord(first, "percussion")) {
      ++reader.pos;
      return settingsStatement(line);
    }
    if (isWord(first, "description") && line.tokens.size() == 1) {
      ++reader.pos;
      return descriptionBlock(line);
    }
    if (isWord(first, "instrument")) return instrumentStatement(line);
    if (isWord(first, "define")) return parseMacro(reader, macros);
    if (isWord(first, "pattern")) return gridStatement(line, false);
    if (isWord(first, "riff")) return gridStatement(line, true);
    if (isWord(first, "order")) {
      ++reader.pos;
      return orderStatement(line);
    }
    return reader.fail(line, "'" + messageText(first.text) + "' does not start a statement");
  }

  bool run() {
    clearInstrument(tune.instrument(1));
    while (!reader.atEnd()) {
      if (!statement()) return false;
    }
    for (int n = 0; n < patternCount; ++n) {
      if (!checkInstrumentsDefined(tune.patterns[static_cast<size_t>(n)],
                                   "pattern " + std::to_string(n))) {
        return false;
      }
    }
    for (int n = 0; n < trackRiffCount; ++n) {
      if (!checkInstrumentsDefined(tune.trackRiff(n), "riff R" + std::to_string(n))) return false;
    }
    for (int n = 1; n <= instrumentCount; ++n) {
      const Instrument& instrument = tune.instrument(n);
      if (instrument.riff && !checkInstrumentsDefined(
                                 *instrument.riff, "the riff of instrument " + std::to_string(n))) {
        return false;
      }
      // Without the mode a drum plays nothing: a tune that defines one means to hear it.
      if (instrumentDefined[n - 1] && instrument.drumKind() != drumNone && !tune.percussion) {
        return reader.fail(instrumentLine[n - 1],
                           "instrument " + std::to_string(n) +
                               " is a drum: the tune needs percussion (speed 6  percussion)");
      }
    }
    return true;
  }
};

}  // namespace

bool parseTuneSource(SourceReader& reader, const std::string& directory, Tune& result) {
  TuneParser parser{reader, directory, result, {}, {}};
  return parser.run();
}

bool readTuneSource(const std::string& path, Tune& result, std::string& error) {
  SourceReader reader;
  const std::string directory = std::filesystem::path(path).parent_path().string();
  const bool ok = readSource(path, reader) && parseTuneSource(reader, directory, result);
  error = reader.error;
  return ok;
}
