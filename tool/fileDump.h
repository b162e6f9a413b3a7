// The JSON form of tunes, instruments and banks that zavtool dump prints. Text bytes become the
// characters of the same code (Latin-1); grid items are [line, channel, noteOctave, instrument,
// effect, param].
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "librarian/bank.h"
#include "tune/foreignInstruments.h"
#include "tune/tune.h"

nlohmann::json latin1Json(std::string_view bytes);
// Every item whose four bytes are not all zero, by line, then channel.
nlohmann::json gridItemsJson(const Grid& grid);
nlohmann::json instrumentJson(const Instrument& instrument);
// A single instrument as instrumentJson; a bank as {"format", "instruments": [instrument...]}.
nlohmann::json instrumentFileJson(const InstrumentFileContent& content);
nlohmann::json tuneJson(const Tune& source);
nlohmann::json bankJson(const Bank& source);
