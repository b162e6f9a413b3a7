// VGM files: the command stream as it is recorded, the loop, the header and the GD3 tag.
#include "audio/vgmFile.h"

#include <algorithm>
#include <cstring>

#include "base/codePage437.h"

namespace {
void putU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendWaits(std::vector<uint8_t>& out, uint64_t samples) {
  while (samples > 0) {
    if (samples <= 16) {
      out.push_back(static_cast<uint8_t>(vgmShortWait | (samples - 1)));
      return;
    }
    if (samples == 735 || samples == 882) {
      out.push_back(samples == 735 ? vgmWait60th : vgmWait50th);
      return;
    }
    const auto chunk = static_cast<uint16_t>(std::min<uint64_t>(samples, 0xFFFF));
    out.push_back(vgmWait);
    out.push_back(static_cast<uint8_t>(chunk));
    out.push_back(static_cast<uint8_t>(chunk >> 8));
    samples -= chunk;
  }
}

void appendWrite(std::vector<uint8_t>& out, uint16_t reg, uint8_t value) {
  out.push_back(reg & 0x100 ? vgmWriteBank1 : vgmWriteBank0);
  out.push_back(static_cast<uint8_t>(reg));
  out.push_back(value);
}

// The order in which the loop start puts registers back: the chip mode and the four-operator
// pairs first, the operators and channel settings next, the key-on registers last, so that a
// note keyed on there sounds with its own instrument and pitch.
std::array<uint16_t, 512> restoreOrder() {
  std::array<uint16_t, 512> order{};
  bool placed[512] = {};
  size_t n = 0;
  const auto place = [&](int reg) {
    if (!placed[reg]) {
      placed[reg] = true;
      order[n++] = static_cast<uint16_t>(reg);
    }
  };
  for (int reg : {0x105, 0x104, 0x001, 0x008, 0x0BD}) place(reg);
  for (int reg = 0; reg < 512; ++reg) {
    if ((reg & 0xF0) != 0xB0) place(reg);
  }
  for (int reg = 0; reg < 512; ++reg) place(reg);
  return order;
}

void appendUtf16(std::vector<uint8_t>& out, char32_t c) {
  const auto unit = [&](uint32_t u) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  if (c >= 0x10000 && c <= 0x10FFFF) {
    c -= 0x10000;
    unit(0xD800 + (c >> 10));
    unit(0xDC00 + (c & 0x3FF));
  } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    unit(0xFFFD);
  } else {
    unit(c);
  }
}

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The text after a lead-in such as "Author" or "by" when line starts with it as whole words
// (any letter case), then an optional ':'; empty when it does not.
std::string afterLeadIn(const std::string& line, std::string_view leadIn, bool colonRequired) {
  if (line.size() <= leadIn.size()) return {};
  for (size_t i = 0; i < leadIn.size(); ++i) {
    const char c = line[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != leadIn[i]) return {};
  }
  const char next = line[leadIn.size()];
  if (next != ':' && (colonRequired || next != ' ')) return {};
  std::string rest = trimmed(std::string_view(line).substr(leadIn.size()));
  if (!rest.empty() && rest[0] == ':') rest = trimmed(std::string_view(rest).substr(1));
  return rest;
}
}  // namespace

VgmWriter::VgmWriter() {
  registers_.fill(-1);
}

void VgmWriter::waitUntil(uint64_t sample) {
  if (sample > sample_) {
    appendWaits(data_, sample - sample_);
    sample_ = sample;
  }
}

void VgmWriter::put(uint16_t reg, uint8_t value) {
  appendWrite(data_, reg, value);
  registers_[reg] = value;
  ++writes_;
}

void VgmWriter::write(uint64_t sample, uint16_t reg, uint8_t value) {
  reg &= 0x1FF;
  if (registers_[reg] == value) return;
  waitUntil(sample);
  put(reg, value);
}

VgmWriter::Mark VgmWriter::mark(uint64_t sample) {
  waitUntil(sample);
  return Mark{data_.size(), sample_, registers_};
}

void VgmWriter::end(uint64_t endSample) {
  waitUntil(endSample);
  endSample_ = std::max(endSample, sample_);
}

void VgmWriter::loopBackTo(const Mark& mark, uint64_t endSample) {
  end(endSample);
  static const std::array<uint16_t, 512> order = restoreOrder();
  std::vector<uint8_t> restore;
  for (const uint16_t reg : order) {
    const int now = registers_[reg];
    // A register first written after the mark stood at its power-on 0 there.
    const int then = mark.registers[reg] < 0 ? 0 : mark.registers[reg];
    if (now >= 0 && now != then) appendWrite(restore, reg, static_cast<uint8_t>(then));
  }
  data_.insert(data_.begin() + static_cast<long>(mark.offset), restore.begin(), restore.end());
  writes_ += restore.size() / 3;
  loopOffset_ = mark.offset;
  loopSample_ = mark.sample;
}

std::vector<uint8_t> makeGd3Tag(const VgmTags& tags) {
  std::vector<uint8_t> strings;
  const auto add = [&](std::string_view text) {
    for (size_t pos = 0; pos < text.size();) appendUtf16(strings, nextCodePoint(text, pos));
    appendUtf16(strings, 0);
  };
  const std::string_view fields[vgmGd3Strings] = {tags.title, {}, tags.game, {}, tags.system, {},
                                                  tags.author, {}, {}, {}, tags.notes};
  for (std::string_view field : fields) add(field);
  std::vector<uint8_t> tag{'G', 'd', '3', ' '};
  appendU32(tag, vgmGd3Version);
  appendU32(tag, static_cast<uint32_t>(strings.size()));
  tag.insert(tag.end(), strings.begin(), strings.end());
  return tag;
}

std::vector<uint8_t> VgmWriter::image(const VgmTags& tags) const {
  std::vector<uint8_t> out(vgmHeaderSize, 0);
  std::memcpy(out.data(), "Vgm ", 4);
  putU32(out, vgmVersionField, vgmVersion);
  putU32(out, vgmTotalSamplesField, static_cast<uint32_t>(endSample_));
  if (looped()) {
    putU32(out, vgmLoopOffsetField,
           static_cast<uint32_t>(vgmHeaderSize + loopOffset_ - vgmLoopOffsetField));
    putU32(out, vgmLoopSamplesField, static_cast<uint32_t>(loopSamples()));
  }
  putU32(out, vgmDataOffsetField, vgmHeaderSize - vgmDataOffsetField);
  putU32(out, vgmYmf262ClockField, ymf262Clock);
  out.insert(out.end(), data_.begin(), data_.end());
  out.push_back(vgmEnd);
  const size_t gd3At = out.size();
  const std::vector<uint8_t> tag = makeGd3Tag(tags);
  out.insert(out.end(), tag.begin(), tag.end());
  putU32(out, vgmGd3Field, static_cast<uint32_t>(gd3At - vgmGd3Field));
  putU32(out, vgmEofField, static_cast<uint32_t>(out.size() - vgmEofField));
  return out;
}

VgmTags vgmTagsForTune(std::string_view tunePath, const uint8_t* description, int lines,
                       int columns) {
  VgmTags tags;
  std::string_view name = tunePath.substr(tunePath.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  tags.title = name;
  tags.system = "OPL3";
  std::vector<std::string> text;
  for (int line = 0; line < lines; ++line) {
    std::string row;
    for (int column = 0; column < columns; ++column) {
      appendUtf8(row, codePointFromCp437(description[line * columns + column]));
    }
    text.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  while (!text.empty() && text.back().empty()) text.pop_back();
  for (size_t line = 0; line < text.size(); ++line) {
    if (line > 0) tags.notes += '\n';
    tags.notes += text[line];
  }
  constexpr std::string_view authorLeadIns[] = {"author",     "composer",   "composed by",
                                                "music by",   "written by", "by"};
  bool firstLineNamesSomething = false;
  for (size_t line = 0; line < std::min<size_t>(text.size(), 4); ++line) {
    const std::string row = trimmed(text[line]);
    bool namesSomething = false;
    for (std::string_view leadIn : authorLeadIns) {
      const std::string author = afterLeadIn(row, leadIn, false);
      if (tags.author.empty() && !author.empty()) tags.author = author;
      namesSomething = namesSomething || !author.empty();
    }
    const std::string game = afterLeadIn(row, "game", true);
    if (tags.game.empty() && !game.empty()) tags.game = game;
    namesSomething = namesSomething || !game.empty();
    if (line == 0) firstLineNamesSomething = namesSomething;
  }
  // The tune's title is its first description line (as zavtool info shows it), unless that line
  // names the author or the game; the file name stands in for a tune without one.
  if (!text.empty() && !firstLineNamesSomething) {
    const std::string title = trimmed(text[0]);
    if (!title.empty()) tags.title = title;
  }
  return tags;
}
