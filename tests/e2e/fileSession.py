#!/usr/bin/env python3
"""End-to-end runs of the file commands: a tune saved with CTRL-SHIFT-S through the text
requester and loaded back with CTRL-L, a WAV recording armed with CTRL-W through zenity and
checked with sox, typing undone and redone, a clear undone and the result saved, and a VGM
exported with CTRL-X while the song plays. Real key events from xdotool, the real program under
its own Xvfb.

Usage: fileSession.py ZAV WINDOWCHECK SCENARIO
Scenarios: saveLoad, wav, typedTune, undo, vgm.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from shellSession import Session, run_scenario, wait_for  # noqa: E402

MAGIC = b"ZAV by VOLKARA!!"


def fixture_tune(speed, title=b""):
    """A tune in the legacy form, written by hand: speed, one order entry, and pattern 0 with a
    C#4 of instrument 1 (the start sound of a new tune) on line 0 of channel 0; with a title, a
    description whose first line it is (blanks are written as 0x20, the encoding's single blank)."""
    description = title + b"\x00" if title else b""
    offsets = bytearray(64)
    pattern_start = 18 + len(description) + 1 + 2 + 64
    offsets[0:2] = struct.pack("<H", pattern_start)
    # last line 0, last channel 0, note C#4, instrument 1 with no effect
    pattern = bytes([0x80, 0x80, 0x41, 0x10])
    flags = speed | (0x80 if title else 0)
    return (MAGIC + bytes([0x10, flags]) + description + b"\x00" + bytes([1, 0]) + bytes(offsets) +
            pattern)


class FileSession(Session):
    def __init__(self, zav, check, software=False, env=None, args=()):
        super().__init__(zav, check, software, env, args=args)
        self.dir = self.work  # zav's working directory

    def path(self, name):
        return os.path.join(self.dir, name)

    def status(self):
        return self.row(1, 47, 66).strip()

    def expect_status(self, text):
        wait_for(f"the status {text!r}", lambda: self.status() == text, seen=self.status)

    def expect_prompt(self, text, timeout=None):
        shown = lambda: self.row(37, 3, 76).strip()  # noqa: E731
        wait_for(f"the prompt {text!r}", lambda: shown() == text, seen=shown,
                 **({"timeout": timeout} if timeout else {}))

    def requester_selection(self):
        return self.row(37, 26, 53)

    def load_with_requester(self, name):
        """CTRL-L, then the listing's first letter key and Enter on the file."""
        self.key("ctrl+l")
        wait_for("the requester", lambda: self.requester_selection().startswith("<PARENT>"))
        self.key(name[0])
        base, _, extension = name.rpartition(".")
        wait_for(f"{name} selected",
                 lambda: self.requester_selection().split() == [base, extension])
        self.key("Return")
        self.expect_status("Tune loaded")

    def save_with_requester(self, name):
        """CTRL-SHIFT-S, the name typed into the field over the old one, Return."""
        self.key("ctrl+shift+s")
        wait_for("the requester", lambda: self.requester_selection().startswith("<PARENT>"))
        self.key("Tab", *["Delete"] * 26)
        self.key(*["period" if c == "." else c for c in name])
        self.key("Return")
        self.expect_status("Tune file saved")

    def clear_tune(self):
        """CTRL-A answered with y, until the cursor line is empty."""
        self.key("ctrl+a")
        self.expect_prompt("Do you REALLY want to clear all that hard work [y/n]?")
        self.key("y")
        wait_for("the grid to be cleared", lambda: "C-4" not in self.row(37, 0, 79))

    def dialog_windows(self):
        found = self.run("xdotool", "search", "--onlyvisible", "--class", "zenity", check=False)
        return found.stdout.split()

    def dialog_window(self):
        def find():
            self.assert_running()
            ids = self.dialog_windows()
            return ids[-1] if ids else None
        return wait_for("the zenity dialog", find)

    def dialog_key(self, text, key):
        """Types text into the dialog's name field, then presses key until the dialog closes.
        GTK takes only real key events (not ones sent to a window), and a key that follows the
        typing closely can go to the name completion that the typing opened instead."""
        dialog = self.dialog_window()
        time.sleep(0.5)
        self.run("xdotool", "windowfocus", "--sync", dialog, check=False)
        if text:
            self.run("xdotool", "type", "--delay", "40", text)
            time.sleep(1.0)
        for attempt in range(3):
            self.run("xdotool", "key", key)
            try:
                wait_for("the dialog to close", lambda: not self.dialog_windows(), timeout=3)
                return
            except AssertionError:
                if attempt == 2:
                    raise


def scenario_save_load(session):
    with open(session.path("fixture.zav"), "wb") as f:
        f.write(fixture_tune(speed=3))
    session.pass_splash()
    session.expect_row(22, ".ZAV", 52)
    session.load_with_requester("fixture.zav")
    session.expect_row(22, "fixture.zav", 52)

    # CTRL-SHIFT-S: the requester, the name typed into the field over the old one.
    session.key("ctrl+shift+s")
    wait_for("the requester", lambda: session.requester_selection().startswith("<PARENT>"))
    session.key("Tab", *["Delete"] * 26)
    session.expect_row(22, " " * 26, 52)
    session.key(*["period" if c == "." else c for c in "saved.zav"])
    session.expect_row(22, "saved.zav", 52)
    session.key("Return")
    session.expect_status("Tune file saved")
    saved_path = session.path("saved.zav")
    with open(saved_path, "rb") as f:
        saved = f.read()
    if saved[:17] != MAGIC + b"\x21" or saved[17] & 0x1F != 3:
        raise AssertionError(f"saved file starts {saved[:18]!r}")

    # The slow timer is part of the tune: switched on, then the saved tune loaded back.
    session.key("asterisk")
    session.expect_status("Slow timer mode")
    session.load_with_requester("saved.zav")
    session.key("asterisk")
    session.expect_status("Slow timer mode")  # it was normal again after the load

    # Saving over the file asks first; n leaves it as it was.
    session.key("ctrl+shift+s")
    wait_for("the requester", lambda: session.requester_selection().startswith("<PARENT>"))
    session.key("Tab", "Return")
    session.expect_prompt("File already exists.  OVERWRITE [y/n]?")
    session.key("Return")  # no answer
    session.key("n")
    wait_for("the question to go", lambda: session.row(37, 3, 76).strip() != "File already exists.  OVERWRITE [y/n]?")
    with open(saved_path, "rb") as f:
        if f.read() != saved:
            raise AssertionError("the answer n changed the file")

    # CTRL-K: the percussion mode, shown as PERC on the Speed box, saved with the tune.
    session.key("ctrl+k")
    session.expect_status("Percussion mode on")
    session.expect_row(23, "PERC", 42)

    # Quick save to the remembered path: no question, the slow timer and percussion now in the file.
    session.key("ctrl+s")
    session.expect_status("Tune file saved")
    with open(saved_path, "rb") as f:
        written = f.read()
    if not written[17] & 0x40:
        raise AssertionError("quick save did not write the slow timer")
    if written[16] != 0x22:
        raise AssertionError(f"a percussion tune is saved as version 0x22, not {written[16]:#x}")
    session.key("Escape", "y")
    session.expect_exit(0)


def sox_info(path, option):
    return subprocess.run(["soxi", option, path], check=True, capture_output=True,
                          text=True).stdout.strip()


def sox_stat(path):
    result = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("sox cannot read the recording: " + result.stderr)
    values = {}
    for line in result.stderr.splitlines():
        name, _, value = line.partition(":")
        values[name.strip()] = value.strip()
    return values


def scenario_wav(session):
    with open(session.path("fixture.zav"), "wb") as f:
        f.write(fixture_tune(speed=6))
    session.pass_splash()
    session.load_with_requester("fixture.zav")

    session.key("ctrl+w")
    session.dialog_key("take", "Return")
    session.expect_prompt("WAV writing will begin when you start playing.")
    session.key("space")
    wait_for("the prompt to go",
             lambda: "WAV writing" not in session.row(37, 3, 76))

    session.key("F5")
    session.expect_row(3, "SPECTRUM", 67)
    time.sleep(2.0)
    session.key("F8")
    session.expect_status(".WAV output done")
    wav = session.path("take.WAV")
    if not os.path.exists(wav):
        raise AssertionError(f"no recording: {os.listdir(session.dir)}")
    if (sox_info(wav, "-r"), sox_info(wav, "-c"), sox_info(wav, "-b")) != ("48000", "2", "16"):
        raise AssertionError("not 48000 Hz 16-bit stereo")
    stat = sox_stat(wav)
    seconds = float(stat["Length (seconds)"])
    if not 1.0 < seconds < 10.0:
        raise AssertionError(f"recording of {seconds} s")
    if float(stat["RMS     amplitude"]) <= 0.0:
        raise AssertionError("the recording is silent")
    print(f"recording: {seconds:.2f} s, RMS {float(stat['RMS     amplitude']):.4f}, "
          f"maximum {float(stat['Maximum amplitude']):.4f}")
    with open(wav, "rb") as f:
        header = f.read(44)
    size = os.path.getsize(wav)
    if struct.unpack("<I", header[40:44])[0] != size - 44 or struct.unpack("<I", header[4:8])[0] != size - 8:
        raise AssertionError("header sizes do not match the file")

    # CTRL-W, then Esc in the dialog: nothing armed, nothing said. Until the dialog's program
    # has ended, zav drops the keys that reach it (they were meant for the dialog), and its
    # window goes before the program does: Esc is pressed until the exit question shows.
    session.key("ctrl+w")
    session.dialog_key(None, "Escape")
    question = "Do you REALLY want to exit ZAV [y/n]?"
    for attempt in range(5):
        session.key("Escape")
        try:
            session.expect_prompt(question, timeout=3)
            break
        except AssertionError:
            if attempt == 4:
                raise
    session.key("y")
    session.expect_exit(0)


def scenario_typed_tune(session):
    """A tune typed with the keyboard, saved through the requester, cleared, and loaded back."""
    session.pass_splash()
    session.key("q", "w", "e")
    session.key("Home")
    session.expect_row(37, "C-4 1---", 0)
    session.save_with_requester("typed.zav")
    session.clear_tune()
    session.load_with_requester("typed.zav")
    session.key("Home")
    session.expect_row(37, "C-4 1---", 0)
    session.expect_row(38, "D-4 1---", 0)
    session.expect_row(39, "E-4 1---", 0)
    session.key("Escape", "y")
    session.expect_exit(0)


def scenario_undo(session):
    """Typing, a delete, undo, redo, undo, the tune cleared and the clear undone: what is saved
    then holds the typed notes."""
    session.pass_splash()
    session.key("q", "w", "e", "r")
    session.key("Home")
    session.expect_row(37, "C-4 1---", 0)
    session.key("Delete")
    session.expect_row(37, "D-4 1---", 0)
    session.key("ctrl+z")
    session.expect_status("Undo: line delete")
    session.expect_row(37, "C-4 1---", 0)
    session.key("ctrl+y")
    session.expect_status("Redo: line delete")
    session.expect_row(37, "D-4 1---", 0)
    session.key("ctrl+z")
    session.expect_row(37, "C-4 1---", 0)

    session.clear_tune()
    session.key("ctrl+z")
    session.expect_status("Undo: clear tune")
    session.expect_row(37, "C-4 1---", 0)
    session.expect_row(40, "F-4 1---", 0)

    session.save_with_requester("undone.zav")

    # The file holds the notes: cleared again and loaded back, they are there.
    session.clear_tune()
    session.load_with_requester("undone.zav")
    session.key("Home")
    for row, note in zip(range(37, 41), ("C-4", "D-4", "E-4", "F-4")):
        session.expect_row(row, note + " 1---", 0)
    # A loaded tune starts a fresh history.
    session.key("ctrl+z")
    session.expect_status("Nothing to undo")
    session.key("Escape", "y")
    session.expect_exit(0)


def scenario_vgm(session):
    """CTRL-X while the song plays: the dialog names the file, the export thread renders it
    while the tracker plays on, and the file is a VGM of the tune with the tune's title."""
    with open(session.path("fixture.zav"), "wb") as f:
        f.write(fixture_tune(speed=6, title=b"Harbour Test"))
    session.pass_splash()
    session.load_with_requester("fixture.zav")
    session.key("F5")
    session.expect_row(3, "SPECTRUM", 67)

    session.key("ctrl+x")
    session.dialog_key("music", "Return")
    session.expect_status("VGM file written")
    session.expect_row(3, "SPECTRUM", 67)  # the song played on through the export
    written = [name for name in os.listdir(session.dir) if name.lower() == "music.vgm"]
    if len(written) != 1:
        raise AssertionError(f"no VGM: {os.listdir(session.dir)}")
    with open(session.path(written[0]), "rb") as f:
        vgm = f.read()
    eof, version = struct.unpack("<II", vgm[4:12])
    gd3 = struct.unpack("<I", vgm[0x14:0x18])[0]
    clock = struct.unpack("<I", vgm[0x5C:0x60])[0]
    if vgm[:4] != b"Vgm " or eof != len(vgm) - 4 or version < 0x151 or clock != 14318180:
        raise AssertionError(f"not a whole OPL3 VGM: {vgm[:16]!r}, clock {clock}")
    if not gd3 or "Harbour Test".encode("utf-16-le") not in vgm[0x14 + gd3:]:
        raise AssertionError("the GD3 tag does not carry the tune's title")
    print(f"VGM: {len(vgm)} bytes, version {version:x}")
    leftovers = [name for name in os.listdir(session.dir) if name.startswith(".")
                 and name != ".session"]
    if leftovers:
        raise AssertionError(f"temporary files left: {leftovers}")

    session.key("F8")
    session.key("Escape")
    session.expect_prompt("Do you REALLY want to exit ZAV [y/n]?")
    session.key("y")
    session.expect_exit(0)


SCENARIOS = {"saveLoad": scenario_save_load, "wav": scenario_wav, "typedTune": scenario_typed_tune,
             "undo": scenario_undo, "vgm": scenario_vgm}


def main():
    zav, check, name = sys.argv[1:4]
    if name == "wav":
        for tool in ("zenity", "sox", "soxi"):
            if shutil.which(tool) is None:
                raise AssertionError(f"{tool} is missing: run scripts/deps.sh")
    env = {}
    audio_dir = tempfile.TemporaryDirectory(prefix="zavAudio")
    # The disk driver runs the audio callback paced like a sound card, so playback is clocked.
    env["SDL_AUDIODRIVER"] = "disk"
    env["SDL_DISKAUDIOFILE"] = os.path.join(audio_dir.name, "out.raw")
    run_scenario(zav, check, SCENARIOS[name], False, env, FileSession)
    print(f"{name}: passed")


if __name__ == "__main__":
    main()
