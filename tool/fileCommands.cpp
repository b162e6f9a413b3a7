// zavtool info, dump and convert over the tune, instrument and bank file code.
#include "tool/fileCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "base/atomicFile.h"
#include "base/byteReader.h"
#include "base/fileReading.h"
#include "librarian/bank.h"
#include "tool/fileDump.h"
#include "tool/toolIo.h"
#include "tune/foreignInstruments.h"
#include "tune/instrumentFile.h"
#include "tune/tuneFile.h"

namespace {
// One file read and parsed into whichever kind it is.
struct LoadedFile {
  ToolFileKind kind = ToolFileKind::tuneFile;
  std::vector<uint8_t> bytes;
  std::unique_ptr<Tune> tune;
  TuneFileKind tuneKind = TuneFileKind::unknown;
  InstrumentFileContent instruments;
  Bank bank;
  int categoryCount = 0;
};

bool loadFile(const std::string& path, LoadedFile& file, std::ostream& err) {
  const ReadResult read = readRegularFile(path, file.bytes, toolInputLimit);
  if (!read.ok()) {
    err << toolFileError({false, fileOpenErrorMessage, readFailureReason(read)}, path) << "\n";
    return false;
  }
  file.kind = toolFileKind(path, file.bytes.data(), file.bytes.size());
  FileResult result{true, {}};
  switch (file.kind) {
    case ToolFileKind::tuneFile:
      file.tune = std::make_unique<Tune>();
      result =
          readTuneImage(file.bytes.data(), file.bytes.size(), path, *file.tune, &file.tuneKind);
      break;
    case ToolFileKind::instrumentFile:
      result = readAnyInstrumentImage(file.bytes.data(), file.bytes.size(), Instrument{},
                                      file.instruments, path);
      break;
    case ToolFileKind::bankFile: {
      // A file longer than a bank can be is refused, never shown in part.
      setBankImage(file.bank, file.bytes.data(), file.bytes.size());
      const BankValidation validation = validateBank(file.bank);
      result = {validation.valid, validation.valid ? std::string_view{} : bankCorruptedMessage};
      file.categoryCount = validation.categoryCount;
      break;
    }
  }
  if (!result.ok) err << result.message << "\n";
  return result.ok;
}

std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return out;
}

std::string hex(int value) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

void describeInstrument(const Instrument& instrument, std::ostream& out) {
  out << "\"" << printable(instrument.nameText()) << "\", ";
  if (instrument.algorithm == midiAlgorithm) {
    out << "MIDI port " << int{instrument.midiPort} << " channel " << int{instrument.midiChannel};
  } else if (instrument.drumKind() != drumNone) {
    out << drumName(instrument.drumKind()) << ", FM algorithm " << int{instrument.algorithm};
  } else {
    out << "FM algorithm " << int{instrument.algorithm} << ", "
        << (instrument.algorithm <= 1 ? 2 : 4) << " operators";
  }
  out << ", volume " << int{instrument.volume};
  if (instrument.riff) out << ", riff";
  out << "\n";
}

std::string countText(size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string emptySlotsText(size_t count) {
  return countText(count, "empty slot", "empty slots");
}

std::string instrumentKindText(InstrumentFileFormat format) {
  if (format == InstrumentFileFormat::own) return "instrument";
  if (format == InstrumentFileFormat::hsc) return "HSC-Tracker instrument";
  return std::string(formatName(format)) +
         (isBankFormat(format) ? " instrument bank" : " instrument");
}

void describeInstruments(const InstrumentFileContent& content, std::ostream& out) {
  out << instrumentKindText(content.format);
  if (!isBankFormat(content.format)) {
    out << "\n  ";
    describeInstrument(content.instruments.front(), out);
    return;
  }
  out << ", " << countText(content.instruments.size(), "instrument", "instruments");
  if (content.emptySlots > 0) out << " (" << emptySlotsText(content.emptySlots) << " left out)";
  out << "\n";
  for (size_t i = 0; i < content.instruments.size(); ++i) {
    out << "  " << std::setw(3) << content.place(i) << " ";
    describeInstrument(content.instruments[i], out);
  }
}

void describeTune(const LoadedFile& file, std::ostream& out) {
  const Tune& t = *file.tune;
  if (file.tuneKind == TuneFileKind::legacy) {
    out << "legacy tune (version 0x10)\n";
  } else {
    out << "tune, version " << hex(file.bytes[tuneMagic.size()]) << "\n";
  }
  std::string_view title(reinterpret_cast<const char*>(t.description[0].data()),
                         descriptionColumns);
  const size_t end = title.find_last_not_of(' ');
  out << "title: " << (end == std::string_view::npos ? "" : printable(title.substr(0, end + 1)))
      << "\n";
  out << "speed " << int{t.speed} << ", BPM " << t.bpm << ", "
      << (t.slowTimer ? "slow timer (18.2 Hz)" : "normal timer") << "\n";
  const int extended = countExtendedEffectCells(t);
  out << "effects H J K Q S: ";
  if (extended == 0) {
    out << "none used\n";
  } else {
    out << extended << (extended == 1 ? " cell, " : " cells, ")
        << (t.extendedEffects ? "acting" : "inert, as in the versions before them") << "\n";
  }
  out << "percussion mode: " << (t.percussion ? "on" : "off");
  int drums = 0;
  for (const Instrument& instrument : t.instruments) drums += instrument.drumKind() != drumNone;
  if (drums > 0) {
    out << ", " << countText(static_cast<size_t>(drums), "drum instrument", "drum instruments");
  }
  out << "\n";
  out << "order list (" << int{t.orderList.length} << "):";
  for (int i = 0; i < t.orderList.length && i < orderCapacity; ++i) {
    const uint8_t entry = t.orderList.entries[i];
    if (entry & jumpMarkerBit) {
      out << " jump->" << (entry & 0x7F);
    } else {
      out << " " << int{entry};
    }
  }
  out << "\npatterns used:";
  int used = 0;
  for (int i = 0; i < patternCount; ++i) {
    if (t.patterns[i].hasItems()) out << " " << i, ++used;
  }
  if (used == 0) out << " none";
  out << "\ntrack riffs used:";
  used = 0;
  for (int i = 0; i < trackRiffCount; ++i) {
    if (t.trackRiffs[i].hasItems()) out << " R" << i, ++used;
  }
  if (used == 0) out << " none";
  out << "\ninstruments:\n";
  for (int number = 1; number <= instrumentCount; ++number) {
    const Instrument& instrument = t.instrument(number);
    if (!isAudible(instrument) && isCleared(instrument)) continue;
    out << "  " << std::setw(3) << number << " ";
    describeInstrument(instrument, out);
  }
}

void describeBank(const LoadedFile& file, std::ostream& out) {
  out << "instrument bank, " << file.bank.image.size() << " bytes, " << file.categoryCount
      << (file.categoryCount == 1 ? " category" : " categories") << "\n";
  for (int c = 0; size_t pos = findCategory(file.bank, c); ++c) {
    const int entries = categoryEntryCount(file.bank, pos);
    out << "  " << printable(categoryName(file.bank, pos)) << ": " << entries
        << (entries == 1 ? " instrument" : " instruments") << "\n";
    for (int e = 0; size_t entry = findEntry(file.bank, pos, e); ++e) {
      out << "    " << printable(entryName(file.bank, entry));
      const DrumKind drum = entryDrum(file.bank, entry);
      if (drum != drumNone) out << " (" << drumName(drum) << ")";
      out << "\n";
    }
  }
}
bool validCategoryName(std::string_view name) {
  return !name.empty() && name.size() <= bankNameCapacity &&
         name.find_first_not_of(' ') != std::string_view::npos &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}
}  // namespace

ToolFileKind toolFileKind(const std::string& path, const uint8_t* data, size_t size) {
  if (startsWithMagic(data, size, bankMagic)) return ToolFileKind::bankFile;
  for (const std::string_view magic : {instrumentMagic, drumInstrumentMagic, sbiMagic, sbi4Magic,
                                       opliMagic, ibkMagic, op2Magic, woplMagic}) {
    if (startsWithMagic(data, size, magic)) return ToolFileKind::instrumentFile;
  }
  // An AdLib bank shares the extension of our library; its signature tells them apart.
  if (isAdlibBnk(data, size)) return ToolFileKind::instrumentFile;
  if (startsWithMagic(data, size, tuneMagic)) return ToolFileKind::tuneFile;
  if (hasExtension(path, ".BNK")) return ToolFileKind::bankFile;
  if (isTmbName(path) || isAilName(path)) return ToolFileKind::instrumentFile;
  for (const std::string_view extension :
       {".INS", ".SBI", ".OPLI", ".IBK", ".OP2", ".WOPL"}) {
    if (hasExtension(path, extension)) return ToolFileKind::instrumentFile;
  }
  return ToolFileKind::tuneFile;
}

int runInfoCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  LoadedFile file;
  if (!loadFile(path, file, err)) return 1;
  out << messageName(path) << ": ";
  switch (file.kind) {
    case ToolFileKind::tuneFile:
      describeTune(file, out);
      break;
    case ToolFileKind::instrumentFile:
      describeInstruments(file.instruments, out);
      break;
    case ToolFileKind::bankFile:
      describeBank(file, out);
      break;
  }
  return 0;
}

int runDumpCommand(const std::string& path, std::ostream& out, std::ostream& err,
                   bool instrumentsOnly) {
  LoadedFile file;
  if (!loadFile(path, file, err)) return 1;
  nlohmann::json dump;
  switch (file.kind) {
    case ToolFileKind::tuneFile:
      if (instrumentsOnly) {
        InstrumentFileContent content;
        const FileResult read =
            readTuneInstruments(file.bytes.data(), file.bytes.size(), content);
        if (!read.ok) {
          err << read.message << "\n";
          return 1;
        }
        dump = instrumentFileJson(content);
      } else {
        dump = tuneJson(*file.tune);
      }
      break;
    case ToolFileKind::instrumentFile:
      dump = instrumentFileJson(file.instruments);
      break;
    case ToolFileKind::bankFile:
      dump = bankJson(file.bank);
      break;
  }
  out << dump.dump(2, ' ', true) << "\n";
  return 0;
}

int runConvertCommand(const std::string& inPath, const std::string& outPath, bool legacy,
                      std::ostream& err) {
  LoadedFile file;
  if (!loadFile(inPath, file, err)) return 1;
  FileResult result;
  switch (file.kind) {
    case ToolFileKind::tuneFile:
      result = saveTuneFile(outPath, *file.tune, legacy);
      break;
    case ToolFileKind::instrumentFile:
      if (isBankFormat(file.instruments.format)) {
        err << "zavtool convert: " << messageName(inPath) << " is a bank of "
            << file.instruments.instruments.size()
            << " instruments; add them to a library bank with zavtool import\n";
        return 1;
      }
      result = saveInstrumentFile(outPath, file.instruments.instruments.front());
      break;
    case ToolFileKind::bankFile:
      err << "zavtool convert: " << messageName(inPath)
          << " is an instrument bank; banks have only one form\n";
      return 1;
  }
  if (!result.ok) {
    err << toolFileError(result, outPath) << "\n";
    return 1;
  }
  return 0;
}

int runImportCommand(const std::string& bankPath, const std::vector<std::string>& files,
                     const std::string& category, std::ostream& out, std::ostream& err) {
  if (!category.empty() && !validCategoryName(category)) {
    err << "zavtool import: a category name is 1 to 24 printable characters\n";
    return 1;
  }
  Bank work;
  // Only a bank that is not there is made anew; one that cannot be read is left alone.
  const ReadResult bankRead = readBank(work, bankPath);
  if (bankRead.status == ReadStatus::missing) {
    makeEmptyBank(work);
  } else if (!bankRead.ok() && bankRead.status != ReadStatus::tooLarge) {
    err << toolFileError({false, fileOpenErrorMessage, readFailureReason(bankRead)}, bankPath)
        << "\n";
    return 1;
  } else if (!validateBank(work).valid &&
             toolFileKind(bankPath, work.image.data(), work.image.size()) ==
                 ToolFileKind::instrumentFile) {
    // Not a damaged library: an instrument file or another program's bank (an AdLib one shares
    // the library's extension), most likely given first by a slip.
    err << "zavtool import: " << messageName(bankPath)
        << (isAdlibBnk(work.image.data(), work.image.size()) ? " is an AdLib instrument bank"
                                                             : " is an instrument file")
        << ", not a library; give the library first: zavtool import ZAV.BNK "
        << messageName(bankPath) << "\n";
    return 1;
  } else if (!validateBank(work).valid) {
    err << bankCorruptedMessage << "\n";
    return 1;
  }
  size_t added = 0;
  // What each file added is told only once the library holds it: a failed write adds nothing.
  std::ostringstream report;
  for (const std::string& path : files) {
    InstrumentFileContent content;
    const FileResult read = loadAnyInstrumentFile(path, Instrument{}, content);
    if (!read.ok) {
      err << messageName(path) << ": " << fileResultText(read) << "\n";
      return 1;
    }
    const std::string name = category.empty() ? nameForFile(path) : category;
    const BankEdit edit = importInstrumentsNamed(work, name, content.instruments,
                                                 nameForFile(path), content.places);
    if (!edit.ok) {
      err << messageName(path) << ": " << edit.message << "\n";
      return 1;
    }
    report << messageName(path) << ": "
           << countText(content.instruments.size(), "instrument", "instruments") << " into \""
           << name << "\"";
    if (content.emptySlots > 0) report << ", " << emptySlotsText(content.emptySlots) << " skipped";
    report << "\n";
    added += content.instruments.size();
  }
  std::string reason;
  if (!writeBank(work, bankPath, [](std::string_view) { return false; }, &reason)) {
    err << toolFileError({false, fileWriteErrorMessage, reason}, bankPath) << "\n";
    return 1;
  }
  out << report.str() << messageName(bankPath) << ": " << added
      << (added == 1 ? " instrument" : " instruments") << " added, " << work.image.size() << " of "
      << maxBankBytes << " bytes used\n";
  return 0;
}

namespace {
// The instruments an export takes from its source, grouped as the source groups them: by
// category for a library, one group named after the file for anything else.
struct ExportSource {
  std::vector<std::string> groupNames;
  std::vector<std::vector<Instrument>> groups;
  std::vector<std::vector<int>> numbers;  // each instrument's number in its source
};

bool collectExport(const LoadedFile& file, const std::string& path, const std::string& category,
                   ExportSource& source, std::ostream& err) {
  if (file.kind == ToolFileKind::bankFile) {
    bool found = category.empty();
    int number = 0;
    for (int c = 0; size_t pos = findCategory(file.bank, c); ++c) {
      const std::string name(categoryName(file.bank, pos));
      if (!category.empty() && name != category) continue;
      found = true;
      source.groupNames.push_back(name);
      auto& group = source.groups.emplace_back();
      auto& numbers = source.numbers.emplace_back();
      if (!category.empty()) number = 0;
      int failed = 0;
      if (!loadCategoryInstruments(file.bank, pos, group, &failed)) {
        err << "zavtool export: \""
            << messageText(entryName(file.bank, findEntry(file.bank, pos, failed)))
            << "\" in the library cannot be read\n";
        return false;
      }
      for (size_t i = 0; i < group.size(); ++i) numbers.push_back(++number);
    }
    if (!found) {
      err << "zavtool export: the library has no category \"" << messageText(category) << "\"\n";
      return false;
    }
    return true;
  }
  if (!category.empty()) {
    err << "zavtool export: --category is for a library bank; " << messageName(path)
        << " has no categories\n";
    return false;
  }
  InstrumentFileContent content;
  if (file.kind == ToolFileKind::tuneFile) {
    const FileResult read = readTuneInstruments(file.bytes.data(), file.bytes.size(), content);
    if (!read.ok) {
      err << read.message << "\n";
      return false;
    }
  } else {
    for (size_t i = 0; i < file.instruments.instruments.size(); ++i) {
      content.instruments.emplace_back();
      if (!copyInstrument(file.instruments.instruments[i], content.instruments.back())) {
        err << riffMemoryMessage << "\n";
        return false;
      }
      content.places.push_back(file.instruments.place(i));
    }
  }
  source.groupNames.push_back(nameForFile(path));
  source.groups.push_back(std::move(content.instruments));
  auto& numbers = source.numbers.emplace_back();
  for (size_t i = 0; i < source.groups.back().size(); ++i) numbers.push_back(content.place(i));
  return true;
}

enum class ExportForm { wopl, opli, sbi };
}  // namespace

int runExportCommand(const std::string& sourcePath, const std::string& outPath,
                     const std::string& category, int instrumentNumber, std::ostream& out,
                     std::ostream& err) {
  ExportForm form;
  if (hasExtension(outPath, ".WOPL")) {
    form = ExportForm::wopl;
  } else if (hasExtension(outPath, ".OPLI")) {
    form = ExportForm::opli;
  } else if (hasExtension(outPath, ".SBI")) {
    form = ExportForm::sbi;
  } else {
    err << "zavtool export: the file to write must end in .WOPL (a bank), .OPLI or .SBI (one "
           "instrument)\n";
    return 1;
  }
  if (isSameFile(sourcePath, outPath)) {
    err << sameFileError(outPath, "the source itself") << "\n";
    return 1;
  }
  LoadedFile file;
  if (!loadFile(sourcePath, file, err)) return 1;
  ExportSource source;
  if (!collectExport(file, sourcePath, category, source, err)) return 1;

  // The instruments that go: the one numbered, or all; MIDI instruments have no registers.
  std::vector<WoplGroup> groups;
  size_t midiLeftOut = 0, chosen = 0;
  const Instrument* single = nullptr;
  for (size_t g = 0; g < source.groups.size(); ++g) {
    WoplGroup& group = groups.emplace_back();
    group.name = source.groupNames[g];
    for (size_t i = 0; i < source.groups[g].size(); ++i) {
      const Instrument& instrument = source.groups[g][i];
      if (instrumentNumber != 0 && source.numbers[g][i] != instrumentNumber) continue;
      ++chosen;
      single = &instrument;
      if (instrument.algorithm == midiAlgorithm) {
        ++midiLeftOut;
        continue;
      }
      group.instruments.push_back(&instrument);
    }
    if (group.instruments.empty()) groups.pop_back();
  }
  if (instrumentNumber != 0 && chosen == 0) {
    err << "zavtool export: " << messageName(sourcePath) << " has no instrument "
        << instrumentNumber << "\n";
    return 1;
  }
  if (form != ExportForm::wopl && chosen != 1) {
    err << "zavtool export: " << messageName(sourcePath) << " holds " << chosen
        << " instruments; an " << (form == ExportForm::sbi ? "SBI" : "OPLI")
        << " file holds one: choose it with --instrument N (or write a .WOPL bank)\n";
    return 1;
  }
  if (groups.empty()) {
    err << "zavtool export: " << (midiLeftOut > 0 ? bankMidiMessage : "nothing to export") << "\n";
    return 1;
  }
  std::vector<uint8_t> image;
  if (form == ExportForm::wopl) {
    image = writeWoplImage(groups);
  } else if (form == ExportForm::opli) {
    image = writeOpliImage(*single);
  } else {
    // SBI holds one voice: a four-operator instrument would lose half of its sound.
    if (single->algorithm > 1) {
      err << "zavtool export: \"" << messageText(single->nameText()) << "\" has four operators "
          << "(algorithm " << int{single->algorithm} << "); an SBI file holds two: write an "
          << ".OPLI or .WOPL file\n";
      return 1;
    }
    image = writeSbiImage(*single);
  }
  std::string reason;
  if (!writeFileAtomically(outPath, image.data(), image.size(), &reason)) {
    err << toolFileError({false, fileWriteErrorMessage, reason}, outPath) << "\n";
    return 1;
  }
  size_t written = 0;
  for (const WoplGroup& group : groups) written += group.instruments.size();
  out << messageName(outPath) << ": " << countText(written, "instrument", "instruments")
      << " written";
  if (form == ExportForm::wopl) {
    const size_t banks = (image.size() - 19) / (34 + 128 * 62);
    out << " in " << countText(banks, "bank", "banks");
  }
  if (midiLeftOut > 0)
    out << ", " << countText(midiLeftOut, "MIDI instrument", "MIDI instruments") << " left out";
  out << "\n";
  return 0;
}

void addFileCommands(CLI::App& app, int& exitStatus) {
  auto path = std::make_shared<std::string>();
  CLI::App* info = app.add_subcommand(
      "info", "Tell what a tune, instrument or bank file is and summarise its content.");
  info->add_option("file", *path,
                   "Tune (.ZAV), instrument (.INS, .SBI, .OPLI), instrument bank (.IBK, .OP2, "
                   ".WOPL) or library bank (.BNK) file")
      ->required();
  info->callback([path, &exitStatus] { exitStatus = runInfoCommand(*path, std::cout, std::cerr); });

  auto dumpPath = std::make_shared<std::string>();
  auto dumpInstruments = std::make_shared<bool>(false);
  CLI::App* dump = app.add_subcommand(
      "dump", "Print the full content of a tune, instrument or bank file as JSON.");
  dump->add_option("file", *dumpPath,
                   "Tune (.ZAV), instrument (.INS, .SBI, .OPLI), instrument bank (.IBK, .OP2, "
                   ".WOPL) or library bank (.BNK) file")
      ->required();
  dump->add_flag("--instruments", *dumpInstruments,
                 "Of a tune, only its instruments, in the form of an instrument bank");
  dump->callback([dumpPath, dumpInstruments, &exitStatus] {
    exitStatus = runDumpCommand(*dumpPath, std::cout, std::cerr, *dumpInstruments);
  });

  struct ConvertOptions {
    std::string in, out;
    bool legacy = false;
  };
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* convert = app.add_subcommand(
      "convert",
      "Load any readable tune and write it in the current form (or the legacy form); "
      "instrument files are written in the own form.");
  convert->add_option("in", options->in, "File to read")->required();
  convert->add_option("out", options->out, "File to write (replaced only when complete)")
      ->required();
  convert->add_flag("--legacy", options->legacy,
                    "Write a tune in the legacy form (version 0x10), losing what it cannot hold");
  convert->callback([options, &exitStatus] {
    exitStatus = runConvertCommand(options->in, options->out, options->legacy, std::cerr);
  });

  struct ImportOptions {
    std::string bank;
    std::vector<std::string> files;
    std::string category;
  };
  auto importOptions = std::make_shared<ImportOptions>();
  CLI::App* import = app.add_subcommand(
      "import",
      "Add the instruments of instrument files and banks (.INS, .SBI, .OPLI, .IBK, .OP2, .WOPL, "
      "AdLib .BNK, .TMB, .AD, .OPL) to a library bank, all of them or, when one does not "
      "fit, none; empty slots are skipped.");
  import->add_option("bank", importOptions->bank, "Library bank (ZAV.BNK), made when missing")
      ->required();
  import->add_option("files", importOptions->files, "Instrument files and banks to add")
      ->required();
  import->add_option("--category", importOptions->category,
                     "Category to add them to, made when missing (default: one named after each "
                     "file)");
  import->callback([importOptions, &exitStatus] {
    exitStatus = runImportCommand(importOptions->bank, importOptions->files,
                                  importOptions->category, std::cout, std::cerr);
});

struct ExportOptions {
  std::string source, out, category;
  int instrument = 0;
};
auto exportOptions = std::make_shared<ExportOptions>();
CLI::App* exporter = app.add_subcommand(
    "export",
    "Write instruments for other OPL programs: a WOPL bank (.WOPL) of a library, a category, "
    "a tune's instruments or a bank, or one instrument as .OPLI or .SBI.");
exporter
    ->add_option("source", exportOptions->source,
                 "Library bank (.BNK), tune (.ZAV), instrument file or instrument bank")
    ->required();
exporter
    ->add_option("out", exportOptions->out,
                 "File to write, .WOPL, .OPLI or .SBI (replaced only when complete)")
    ->required();
exporter->add_option("--category", exportOptions->category, "Of a library, only this category");
exporter
    ->add_option("--instrument", exportOptions->instrument,
                 "Only the instrument of this number: in a tune its number, in a bank its place, "
                 "in a library its place in the category (or in the whole listing)")
    ->check(CLI::Range(1, 65535));
exporter->callback([exportOptions, &exitStatus] {
  exitStatus = runExportCommand(exportOptions->source, exportOptions->out, exportOptions->category,
                                exportOptions->instrument, std::cout, std::cerr);
});
}
