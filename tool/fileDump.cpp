// JSON dumps of tunes, instruments and banks.
#include "tool/fileDump.h"

#include <string>

using nlohmann::json;

json latin1Json(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8.push_back(c);
    } else {
      utf8.push_back(static_cast<char>(0xC0 | byte >> 6));
      utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return utf8;
}

json gridItemsJson(const Grid& grid) {
  json items = json::array();
  for (int line = 0; line < gridLines; ++line) {
    for (int channel = 0; channel < gridChannels; ++channel) {
      const PatternItem& item = grid.at(line, channel);
      if (item.noteOctave == 0 && item.instrument == 0 && item.effect == 0 && item.param == 0)
        continue;
      items.push_back({line, channel, item.noteOctave, item.instrument, item.effect, item.param});
    }
  }
  return items;
}

json instrumentJson(const Instrument& instrument) {
  json operators = json::array();
  for (const OperatorSettings& op : instrument.operators) {
    operators.push_back({op.tremolo, op.vibrato, op.sustaining, op.scaleRate, op.multiplier,
                         op.scaleLevel, op.volume, op.attack, op.decay, op.sustain, op.release,
                         op.waveType});
  }
  return {
      {"name", latin1Json(instrument.nameText())},
      {"algorithm", instrument.algorithm},
      {"feedback", {instrument.feedback[0], instrument.feedback[1]}},
      {"panning", {instrument.panning[0], instrument.panning[1]}},
      {"detune", instrument.detune},
      {"volume", instrument.volume},
      {"riffSpeed", instrument.riffSpeed},
      {"drum", instrument.drum},
      {"midi",
       {{"port", instrument.midiPort},
        {"channel", instrument.midiChannel},
        {"octave", instrument.midiOctave},
        {"program", instrument.midiProgram},
        {"bankLow", instrument.midiBankLow},
        {"bankHigh", instrument.midiBankHigh}}},
      {"operators", operators},
      {"riff", instrument.riff ? gridItemsJson(*instrument.riff) : json(nullptr)},
  };
}

json instrumentFileJson(const InstrumentFileContent& content) {
  if (!isBankFormat(content.format)) return instrumentJson(content.instruments.front());
  json instruments = json::array();
  for (const Instrument& instrument : content.instruments)
    instruments.push_back(instrumentJson(instrument));
  json result = {{"format", formatName(content.format)}, {"instruments", instruments}};
  // A tune's instruments are known by their numbers, which the list skips where unused.
  if (!content.places.empty()) result["numbers"] = content.places;
  return result;
}

json tuneJson(const Tune& source) {
  json order = json::array();
  for (int i = 0; i < source.orderList.length && i < orderCapacity; ++i) {
    order.push_back(source.orderList.entries[i]);
  }
  json description = json::object();
  for (int line = 0; line < descriptionLines; ++line) {
    std::string_view text(reinterpret_cast<const char*>(source.description[line].data()),
                          descriptionColumns);
    const size_t end = text.find_last_not_of(' ');
    if (end != std::string_view::npos)
      description[std::to_string(line)] = latin1Json(text.substr(0, end + 1));
  }
  json instruments = json::object();
  for (int number = 1; number <= instrumentCount; ++number) {
    const Instrument& instrument = source.instrument(number);
    if (isAudible(instrument) || !isCleared(instrument)) {
      instruments[std::to_string(number)] = instrumentJson(instrument);
    }
  }
  json patterns = json::object();
  for (int i = 0; i < patternCount; ++i) {
    json items = gridItemsJson(source.patterns[i]);
    if (!items.empty()) patterns[std::to_string(i)] = std::move(items);
  }
  json riffs = json::object();
  for (int i = 0; i < trackRiffCount; ++i) {
    json items = gridItemsJson(source.trackRiffs[i]);
    if (!items.empty()) riffs[std::to_string(i)] = std::move(items);
  }
  return {{"speed", source.speed},   {"bpm", source.bpm},
          {"slowTimer", source.slowTimer}, {"percussion", source.percussion},
          {"order", order},           {"description", description},
          {"instruments", instruments},   {"patterns", patterns},
          {"trackRiffs", riffs}};
}

json bankJson(const Bank& source) {
  json categories = json::array();
  for (int c = 0; size_t categoryPos = findCategory(source, c); ++c) {
    json entries = json::array();
    for (int e = 0; size_t entryPos = findEntry(source, categoryPos, e); ++e) {
      Instrument instrument;
      const bool loaded = loadEntry(source, entryPos, instrument);
      entries.push_back({{"name", latin1Json(entryName(source, entryPos))},
                         {"instrument", loaded ? instrumentJson(instrument) : json(nullptr)}});
    }
    categories.push_back(
        {{"name", latin1Json(categoryName(source, categoryPos))}, {"entries", entries}});
  }
  return {{"imageSize", source.image.size()}, {"categories", categories}};
}
