#!/usr/bin/env python3
"""The pictures of docs/first-tune.md, taken from the tracker itself: the guide's steps typed into
the real program under an X server of its own, each picture the screen it presented
(ZAV_SCREEN_DUMP) drawn by the program's own rasteriser, so the pictures stay true to the program.

Usage: guide-pictures.py BUILD_DIR [--check] [--show]
  BUILD_DIR  a build tree with zav and tests/zavwindowcheck (build/release)
  --check    take the pictures into a temporary folder and compare them with docs/first-tune/
             instead of replacing those (exit status 1 when a picture differs)
  --show     also print each picture's text screen
Needs Xvfb and xdotool (scripts/deps.sh installs them).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from shellSession import Session, WindowNeverShown, wait_for  # noqa: E402

PICTURES = os.path.join(ROOT, "docs", "first-tune")
# How long a screen must stay unchanged before its picture is taken.
SETTLE_SECONDS = 0.3


def png(width, height, rgb):
    """An indexed-colour PNG of the picture: the text screen has few colours, so it packs small."""
    palette = {}
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            at = (y * width + x) * 3
            colour = rgb[at:at + 3]
            index = palette.setdefault(colour, len(palette))
            rows.append(index)
    if len(palette) > 256:
        raise AssertionError("more than 256 colours in a text screen")

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    plte = b"".join(bytes(colour) for colour in palette)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", plte) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def png_pixels(data):
    """The palette indices and palette of a PNG this script wrote, for the comparison."""
    pos, idat, plte = 8, b"", b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            idat += body
        elif kind == b"PLTE":
            plte = body
        pos += 12 + length
    indices = zlib.decompress(idat)
    return bytes(plte[3 * i:3 * i + 3][k] for i in indices for k in range(3)) if plte else indices


class Guide(Session):
    def __init__(self, zav, check, out, show):
        super().__init__(zav, check)
        self.out = out
        self.show = show
        self.taken = []
        self.screens = {}
        self.frozen = None

    def dump(self):
        return self.frozen if self.frozen is not None else super().dump()

    def start_zav(self):
        # A working folder of its own, so the file requester lists only what the guide makes.
        self.work = os.path.join(self.tmp.name, "work")
        os.makedirs(self.work)
        self.process = subprocess.Popen([self.zav], env=self.env(), cwd=self.work)

    def text_row(self, data, number):
        cells = data[8 + number * 160: 8 + number * 160 + 160]
        return bytes(cells[2 * i] for i in range(80)).decode("cp437")

    def picture(self, name, ready):
        """Waits until the presented screen passes ready(session), shows no passing status
        message and has stayed the same for a moment (a screen on its way to the next one would
        make the picture depend on timing), then draws that very screen."""
        kept = [None]
        seen = [None, 0.0]  # the last screen looked at, and since when it has been shown

        def matches():
            # One dump for the whole judgement: the program may present again meanwhile.
            data = self.dump()
            if data is None:
                return False
            now = time.monotonic()
            if data != seen[0]:
                seen[0], seen[1] = data, now
            self.frozen = data
            try:
                if (ready(self) and self.row(1, 30, 68).strip() == "" and
                        now - seen[1] >= SETTLE_SECONDS):
                    kept[0] = data
                    return True
            finally:
                self.frozen = None
            return False
        wait_for(f"the screen of {name}", matches)
        self.screens[name] = kept[0]
        dump = os.path.join(self.tmp.name, name + ".bin")
        with open(dump, "wb") as f:
            f.write(kept[0])
        ppm = os.path.join(self.tmp.name, name + ".ppm")
        subprocess.run([self.check, "picture", dump, ppm], check=True)
        with open(ppm, "rb") as f:
            header = [f.readline() for _ in range(3)]
            width, height = (int(v) for v in header[1].split())
            rgb = f.read()
        with open(os.path.join(self.out, name + ".png"), "wb") as f:
            f.write(png(width, height, rgb))
        self.taken.append(name)
        if self.show:
            self.print_screen(name)

    def print_screen(self, name):
        data = self.screens[name]
        cursor_x, cursor_y = data[8 + 8000], data[8 + 8001]
        print(f"== {name} (cursor at column {cursor_x}, row {cursor_y})")
        for number in range(50):
            print(self.text_row(data, number).rstrip())

    def shows(self, number, text, first=0):
        return self.row(number, first, first + len(text) - 1) == text

    def contains(self, number, text):
        return text in self.row(number)


def keys_of(text):
    """The xdotool key names that type text."""
    names = {" ": "space", ",": "comma", ".": "period"}
    return [names.get(c, c) for c in text]


def choose_preset(g, category, first, entry, name):
    """The next instrument, and in the library the category so many rows down, its instrument
    so many rows down (the one named), kept with ENTER."""
    g.key("bracketright", "ctrl+i")
    wait_for("the library", lambda: g.contains(26, "INSTRUMENT LIBRARY"))
    g.key("Home", *["Down"] * category, "Right")
    wait_for(f"the list that starts with {first}", lambda: g.contains(32, first))
    g.key(*["Down"] * entry)
    wait_for(name, lambda: g.contains(3, name))
    g.key("Return")
    wait_for("the message", lambda: g.contains(37, "Instrument loaded from library"))
    g.key("space", "Escape")
    wait_for("the main screen", lambda: g.shows(37, "--- ----"))


def take_pictures(guide):
    g = guide
    g.pass_splash()
    g.picture("01-empty", lambda s: s.shows(37, "--- ----") and s.shows(22, "Line: 00", 2))

    # The library: a new bank that starts with the presets.
    g.key("ctrl+i")
    wait_for("the create question", lambda: g.contains(37, "No instrument bank found, create"))
    g.key("y")
    g.picture("02-library", lambda s: s.contains(26, "INSTRUMENT LIBRARY") and s.contains(32, "Bass"))
    g.key("Right")
    wait_for("the bass instruments", lambda: g.contains(32, "Acid Bass"))
    g.key("Down", "Down")
    g.picture("03-bass", lambda s: s.contains(34, "Finger Bass") and s.contains(3, "Finger Bass"))
    g.key("Return")
    wait_for("the message", lambda: g.contains(37, "Instrument loaded from library"))
    # Leaving keeps the new bank.
    g.key("space", "Escape")
    wait_for("the keep question", lambda: g.contains(37, "make them permanent"))
    g.key("y")
    wait_for("the main screen", lambda: g.shows(37, "--- ----"))

    # Instruments 2 and 3: a lead and a kick drum, the same way.
    choose_preset(g, 4, "Chip Pulse", 6, "Square Lead")
    choose_preset(g, 6, "Closed Hi-Hat", 3, "Kick Drum")

    # The bass line on channel 1 with instrument 1: a note, three lines down, and so on.
    g.key("bracketleft", "bracketleft")
    wait_for("instrument 1", lambda: g.contains(3, "Finger Bass"))
    for note in "zzbnvvcb":
        g.key(note, "Down", "Down", "Down")
    g.key("Home")
    g.picture("04-bass-line", lambda s: s.shows(37, "C-3 1---") and s.shows(41, "C-3 1---"))

    # The melody on channel 2 with instrument 2, on the upper row of keys.
    g.key("Tab", "bracketright")
    wait_for("instrument 2", lambda: g.contains(3, "Square Lead"))
    for keys in ["e", "", "t", "", "u", "", "", "", "y", "", "t", "", "e", "", "", "",
                 "r", "", "e", "", "w", "", "", "", "e", "", "", "", "", "", "", ""]:
        g.key(keys) if keys else g.key("Down")
    g.key("Home")
    g.picture("05-melody", lambda s: s.shows(37, "E-4 2---", 9) and s.shows(45, "A-4 2---", 9))

    # A tone slide: the effect 3 with 06 on line 10, gliding from the A down to the G.
    g.key(*["Down"] * 10, "Right", "Right", "Right", "Right", "3", "0", "6")
    g.picture("06-effect", lambda s: s.shows(36, "G-4 2306", 9) and s.shows(22, "11", 8))

    # The drums on channel 3 with instrument 3: a kick every eight lines.
    g.key("Home", "Tab", "bracketright")
    wait_for("instrument 3", lambda: g.contains(3, "Kick Drum"))
    g.key("comma")
    for _ in range(4):
        g.key("z", *["Down"] * 7)
    g.key("Home")
    g.picture("07-drums", lambda s: s.shows(37, "C-2 3---", 18) and s.shows(45, "C-2 3---", 18))

    # A second pattern: pattern 0 copied into pattern 1 with F3 and F4, and the order list 00 01.
    g.key("F3", "equal", "F4")
    wait_for("pattern 1", lambda: g.shows(22, "01", 22) and g.shows(37, "C-3 1---"))
    g.key("grave", "grave")
    g.key("End", "Down", "Insert", "Right", "Up", "Down")
    # The order box: entry number and pattern at columns 56-60, the cursor's entry on row 12.
    g.picture("08-order", lambda s: s.shows(11, "00\xb300", 56) and s.shows(12, "01\xb301", 56)
              and s.shows(22, "01", 22) and s.shows(37, "C-3 1---"))
    g.key("grave")

    # The description: two lines of text.
    g.key("ctrl+d")
    wait_for("the description editor", lambda: any(g.contains(r, "DESCRIPTION EDITOR") for r in range(50)))
    g.key(*keys_of("My first tune"), "Return", *keys_of("Bass, a melody and a kick"))
    g.picture("09-description", lambda s: s.shows(27, "Bass, a melody and a kick"))
    g.key("Escape")

    # Saved through the file requester.
    g.key("ctrl+shift+s")
    wait_for("the requester", lambda: g.row(37, 26, 53).startswith("<PARENT>"))
    g.key("Tab", *["Delete"] * 26)
    g.key(*keys_of("first.zav"))
    g.picture("10-save", lambda s: s.shows(22, "first.zav", 52))
    g.key("Return")
    wait_for("the save", lambda: g.row(1, 47, 66).strip() == "Tune file saved")
    # The message goes after two seconds; the next picture waits for it to go.
    wait_for("the message to go", lambda: g.row(1, 47, 66).strip() == "")

    # The effect reference: F12, then TAB.
    g.key("F12", "Tab")
    g.picture("11-effects", lambda s: s.contains(9, "EFFECT REFERENCE"))
    g.key("Escape", "Escape", "y")
    g.expect_exit(0)
    if not os.path.exists(os.path.join(g.work, "first.zav")):
        raise AssertionError("the tune was not saved")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    check_only = "--check" in sys.argv
    show = "--show" in sys.argv
    if len(args) != 1:
        print(__doc__)
        return 2
    build = os.path.abspath(args[0])
    zav = os.path.join(build, "zav")
    check = os.path.join(build, "tests", "zavwindowcheck")
    out = tempfile.mkdtemp(prefix="zavGuide") if check_only else PICTURES
    os.makedirs(out, exist_ok=True)
    try:
        # As in the end-to-end tests: a window that never shows on a loaded machine is tried again.
        for attempt in (1, 2):
            try:
                with Guide(zav, check, out, show) as guide:
                    take_pictures(guide)
                    taken = guide.taken
                    shown = guide
                break
            except WindowNeverShown:
                if attempt == 2:
                    raise
        if not check_only:
            print(f"{len(taken)} pictures in {os.path.relpath(out, ROOT)}")
            return 0
        differ = []
        for name in taken:
            committed = os.path.join(PICTURES, name + ".png")
            with open(os.path.join(out, name + ".png"), "rb") as f:
                new = png_pixels(f.read())
            try:
                with open(committed, "rb") as f:
                    old = png_pixels(f.read())
            except FileNotFoundError:
                old = None
            if new != old:
                differ.append(name)
        extra = sorted(set(n[:-4] for n in os.listdir(PICTURES) if n.endswith(".png")) - set(taken))
        if differ or extra:
            # The screens themselves, to tell a changed program from a picture taken amiss.
            for name in differ:
                shown.print_screen(name)
            print("pictures out of date:", ", ".join(differ + extra),
                  "- run: python3 scripts/guide-pictures.py build/release")
            return 1
        print(f"{len(taken)} pictures as committed")
        return 0
    finally:
        if check_only:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
