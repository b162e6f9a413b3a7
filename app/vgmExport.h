// The tracker's VGM export: the current song, as it would play from the start, written to a VGM
// file in the background while the program (and any playing song) goes on. The render runs in a
// zavtool process of its own on a copy of the tune taken when the key was pressed, so it never
// touches the live replayer, chip or tune; the main loop follows its progress on the status line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view vgmExportingMessage = "Exporting VGM";
inline constexpr std::string_view vgmRunningMessage = "VGM export running";
inline constexpr std::string_view vgmDoneMessage = "VGM file written";
inline constexpr std::string_view vgmStartErrorMessage =
    "** ERROR: Could not start zavtool for the VGM export **";
inline constexpr std::string_view vgmFailedMessage = "** ERROR: The VGM export failed **";

// CTRL-X: asks for the file through the save dialog (and before overwriting), then exports the
// song as it stands now. While an export runs the key only says so.
void exportVgmCommand(uint16_t param);

// Main thread, every pass of the input wait: takes what the export said, shows its progress and,
// when it ended, its outcome.
void pollVgmExport();
bool vgmExportRunning();
// Waits for a running export to end (leaving the program): the file it writes is left complete.
void finishVgmExport();

// The zavtool that exports: the one beside the running program, else the one on PATH. Tests may
// name another.
extern std::string vgmExportTool;
// The argument vector of the export of a tune held at tunePath into outPath.
std::vector<std::string> vgmExportArguments(const std::string& tool, const std::string& tunePath,
                                            const std::string& outPath, const std::string& title);
// The percentage in the last progress bar of a piece of zavtool's error output, or -1.
int lastProgressPercent(std::string_view text);
