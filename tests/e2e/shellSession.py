#!/usr/bin/env python3
"""End-to-end runs of zav as a user meets it: the real program under its own Xvfb, real key
events from xdotool, and its window's picture compared with the screen it says it presented.

Usage: shellSession.py ZAV WINDOWCHECK SCENARIO [--software]
Scenarios: screens, close, resize, note, crtShaderFault, textShaderFault.
"""
import os
import subprocess
import sys
import tempfile
import time

# Generous: on two busy cores the first shader compile of the software rasteriser takes seconds.
TIMEOUT = 30.0


def wait_for(what, predicate, timeout=TIMEOUT, seen=None):
    """Polls predicate until it gives a true value. On timeout the error names what was awaited
    and, with seen, what was there instead."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            instead = f" (it showed {seen()!r})" if seen else ""
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}{instead}")
        time.sleep(0.02)


def screen_text(dump):
    """The 50 rows of a screen dump as text, code page 437 as the screen shows it."""
    rows = []
    for number in range(50):
        cells = dump[8 + number * 160: 8 + number * 160 + 160]
        text = bytes(cells[2 * i] for i in range(80)).decode("cp437")
        rows.append(f"{number:2} |" + "".join(c if c >= " " else " " for c in text) + "|")
    return "\n".join(rows)


def start_xvfb(screen):
    """An X server of its own on a free display number; returns it and the display's name.

    No auto-repeat (-r): xdotool presses and releases each key in turn, and a sender held up
    between the two for longer than the repeat delay (a busy machine) would otherwise type the
    key again and again.

    No reset (-noreset): by default the server resets whenever its last client leaves, and a
    client that connects during the reset is refused. The tests poll with short-lived xdotool
    clients, so a zav slow to reach the display (a sanitizer build on a busy machine) would now
    and then find no display and end."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-r",
         "-noreset"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise AssertionError("Xvfb did not start")
    return xvfb, ":" + number


class WindowNeverShown(AssertionError):
    """The program ran but no window of it became visible."""


class Session:
    """One run of zav under an X server of its own, with a working folder, home, state folder and
    screen dump of its own, so that runs in parallel share nothing."""

    # 1067 pixels wide: three fifths of that is the 640 x 400 window of either path, whose
    # picture then matches the rasteriser's pixel for pixel.
    SMALL_SCREEN = "1067x800x24"

    def __init__(self, zav, check, software=False, env=None, screen=SMALL_SCREEN, args=()):
        self.zav = zav
        self.screen = screen
        self.args = list(args)
        self.check = check
        self.tmp = tempfile.TemporaryDirectory(prefix="zavE2e")
        # zav's working folder; the session's own files live in a hidden folder in it, which the
        # requester does not list, so that the listing shows only what the scenario put there.
        self.work = self.tmp.name
        own = os.path.join(self.tmp.name, ".session")
        self.home = os.path.join(own, "home")
        self.state = os.path.join(own, "state")
        for folder in (own, self.home, self.state):
            os.mkdir(folder)
        self.own = own
        self.dump_path = os.path.join(own, "screen.bin")
        self.xvfb = None
        self.process = None
        self.runs = 0
        self.stderr_path = None
        self.software = software
        self.extra_env = env or {}
        self.autostart = True

    def __enter__(self):
        self.start_xvfb()
        if self.autostart:
            try:
                self.start_zav()
            except BaseException:
                # __exit__ does not run for a failed __enter__: the server would be left behind.
                self.__exit__(None, None, None)
                raise
        return self

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        self.tmp.cleanup()

    def start_xvfb(self):
        self.xvfb, self.display = start_xvfb(self.screen)

    def env(self):
        env = dict(os.environ)
        # Mesa's compiled shaders stay in the user's cache: a cold one costs seconds per start.
        cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        env.update({"DISPLAY": self.display, "ZAV_SCREEN_DUMP": self.dump_path,
                    "SDL_AUDIODRIVER": "dummy", "HOME": self.home, "XDG_STATE_HOME": self.state,
                    "MESA_SHADER_CACHE_DIR": os.path.join(cache, "mesa_shader_cache")})
        # Under AddressSanitizer: the platform's libraries (SDL, Mesa, D-Bus) keep allocations
        # to the end of the process, so leaks are checked by the unit tests, not here.
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        if self.software:
            # Mesa then refuses the 3.3 core context, and the software path takes over.
            env["MESA_GL_VERSION_OVERRIDE"] = "3.0"
        env.update(self.extra_env)
        return env

    def start_zav(self):
        """Starts zav (again, once an earlier run has ended), its stderr kept for the report."""
        self.runs += 1
        self.stderr_path = os.path.join(self.own, f"zav{self.runs}.stderr")
        if os.path.exists(self.dump_path):
            os.remove(self.dump_path)  # the new run's screen, not the last one's
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([self.zav] + self.args, env=self.env(),
                                            cwd=self.work, stderr=stderr)

    def stderr(self):
        if not self.stderr_path or not os.path.exists(self.stderr_path):
            return ""
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def signal(self, number):
        self.process.send_signal(number)

    def report(self, error):
        """What the screen showed and what the program said when the scenario failed."""
        print(f"FAILED: {error}")
        data = self.dump()
        print("the screen last presented:" if data else "no screen was presented")
        if data:
            print(screen_text(data))
        if self.process:
            state = self.process.poll()
            print("zav is still running" if state is None else f"zav ended with code {state}")
        err = self.stderr()
        if err:
            print("zav's stderr:\n" + err[-3000:])

    def run(self, *command, check=True):
        return subprocess.run(list(command), env=self.env(), check=check, capture_output=True,
                              text=True)

    def window(self):
        def find():
            self.assert_running()
            found = self.run("xdotool", "search", "--onlyvisible", "--pid",
                             str(self.process.pid), check=False)
            ids = found.stdout.split()
            return ids[0] if ids else None
        try:
            return wait_for("the window", find)
        except AssertionError:
            if self.process.poll() is not None:
                raise AssertionError(f"zav ended with code {self.process.returncode} before its "
                                     f"window appeared; its stderr:\n{self.stderr()[-3000:]}")
            self.diagnose()
            raise WindowNeverShown()

    def diagnose(self):
        """What the program and the X server were doing when a wait failed."""
        tree = self.run("xwininfo", "-root", "-tree", check=False)
        print("windows:", tree.stdout[-3000:], tree.stderr[-500:])
        try:
            stacks = subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-ex",
                                     "thread apply all bt 25"], capture_output=True, text=True)
            print("threads of zav:", stacks.stdout[-8000:])
        except FileNotFoundError:
            print("(no gdb for the threads' stacks)")

    def dump(self):
        try:
            with open(self.dump_path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        if len(data) != 8 + 8000 + 9 or data[:8] != b"ZAVSCRN1":
            return None
        return data

    def row(self, number, first=0, last=79):
        data = self.dump()
        if data is None:
            return ""
        cells = data[8 + number * 160: 8 + number * 160 + 160]
        return bytes(cells[2 * i] for i in range(first, last + 1)).decode("latin-1")

    def flag(self, index):
        data = self.dump()
        return data[8 + 8000 + index] if data else None

    def window_height(self):
        data = self.dump()
        return data[-2] | data[-1] << 8 if data else None

    def key(self, *keys):
        window = self.window()
        self.run("xdotool", "windowfocus", "--sync", window)
        self.run("xdotool", "key", "--delay", "20", *keys)

    def resize(self, width, height):
        # Moved to the corner first: a window reaching past the screen's edge cannot be grabbed.
        window = self.window()
        self.run("xdotool", "windowmove", "--sync", window, "0", "0")
        self.run("xdotool", "windowsize", window, str(width), str(height))

    def close_window(self):
        self.run(self.check, "close", self.window())

    def assert_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"zav ended with code {self.process.returncode}")

    def expect_row(self, number, text, first=0):
        shown = lambda: self.row(number, first, first + len(text) - 1)  # noqa: E731
        wait_for(f"row {number} to show {text!r} from column {first}", lambda: shown() == text,
                 seen=shown)

    def expect_picture(self):
        """The window shows the presented screen (the picture may lag one presentation)."""
        last = [""]

        def matches():
            result = self.run(self.check, "compare", self.dump_path, self.window(), check=False)
            last[0] = result.stdout + result.stderr
            return result.returncode == 0
        try:
            wait_for("the picture to match the screen", matches, timeout=5)
        except AssertionError:
            raise AssertionError("picture differs: " + last[0])

    def expect_exit(self, code, timeout=TIMEOUT):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"zav did not end within {timeout} s")
        if self.process.returncode != code:
            raise AssertionError(f"zav ended with {self.process.returncode}, not {code}")

    def pass_splash(self):
        self.pass_splash_only()
        self.expect_row(47, "--- ----", 0)  # the track area replaces the splash

    def pass_splash_only(self):
        """The splash shown and its key pressed; what follows it is the caller's to await."""
        self.window()
        self.expect_row(47, "press a key!", 34)
        self.expect_picture()
        self.key("a")


def run_scenario(zav, check, scenario, software=False, env=None, session_class=None,
                 start=True, **session_args):
    """Runs scenario(session) in a fresh session and returns what it returns. A failure prints
    what the screen showed and what zav said before it is raised.

    A window that never appears (while zav runs) has been seen twice in many hundred runs, on a
    loaded machine, before the X server ran without resets; the diagnosis is printed and the run
    is tried once more.
    Without start, the scenario starts zav itself (session.start_zav).
    """
    session_class = session_class or Session
    for attempt in (1, 2):
        session = session_class(zav, check, software, env, **session_args)
        session.autostart = start
        try:
            with session:
                try:
                    return scenario(session)
                except WindowNeverShown:
                    raise
                except Exception as error:
                    session.report(error)
                    raise
        except WindowNeverShown:
            if attempt == 2:
                raise
            print("RETRIED: no window appeared on the first attempt")
    return None


def scenario_screens(session):
    session.pass_splash()
    session.expect_row(16, "FM  TRACKER", 65)
    session.expect_picture()
    session.key("shift+1")
    session.expect_row(1, "CRT effect OFF", 50)
    session.expect_picture()
    session.key("shift+4")
    session.expect_row(1, "Bass-boost ON", 50)
    session.key("Escape")
    session.expect_row(37, "Do you REALLY want to exit ZAV [y/n]?", 21)
    session.expect_picture()
    session.key("Return")  # ignored by the question
    session.key("n")
    session.expect_row(37, "--- ----", 0)  # the cursor line replaces the question
    session.assert_running()
    session.key("Escape")
    session.expect_row(37, "Do you REALLY want to exit ZAV [y/n]?", 21)
    session.key("y")
    session.expect_exit(0)


def audio_frames(path, start=0):
    """The 16-bit stereo frames the disk audio driver wrote, from byte offset start."""
    try:
        with open(path, "rb") as f:
            f.seek(start)
            data = f.read()
    except FileNotFoundError:
        return []
    count = len(data) // 2
    return memoryview(data[:count * 2]).cast("h").tolist()


def scenario_note(session):
    """A note played from the computer keyboard reaches the audio device; silence before it. The
    key is held for a second, as by a key sender that a busy machine holds up between press and
    release: it is typed once all the same (one note, the cursor one line down)."""
    audio = session.extra_env["SDL_DISKAUDIOFILE"]
    session.pass_splash()
    wait_for("audio to flow", lambda: os.path.getsize(audio) > 48000 * 4 // 4)
    before = audio_frames(audio)
    if any(before):
        raise AssertionError("sound before any note was played")
    start = len(before) * 2
    session.run("xdotool", "windowfocus", "--sync", session.window())
    session.run("xdotool", "keydown", "q")
    wait_for("the note in the captured audio",
             lambda: max((abs(v) for v in audio_frames(audio, start)), default=0) > 1000)
    time.sleep(1.0)
    session.run("xdotool", "keyup", "q")
    session.expect_row(22, "Line: 01", 2)
    session.expect_row(38, "--- ----", 0)  # line 1: nothing typed there
    session.key("Escape", "y")
    session.expect_exit(0)


def scenario_play(session):
    """F5 plays the (empty) song: the side panel shows the channel meters; F8 brings the logo
    back."""
    session.pass_splash()
    session.expect_row(16, "FM  TRACKER", 65)
    session.key("F5")
    session.expect_row(3, "SPECTRUM", 67)
    session.expect_row(18, "123456789", 66)
    session.key("F8")
    session.expect_row(16, "FM  TRACKER", 65)
    session.key("Escape", "y")
    session.expect_exit(0)


def scenario_close(session):
    session.window()
    session.expect_row(47, "press a key!", 34)
    session.close_window()  # on the splash, only dismisses it
    session.expect_row(47, "--- ----", 0)
    session.assert_running()
    session.close_window()
    session.expect_row(37, "Do you REALLY want to exit ZAV [y/n]?", 21)
    session.key("N")
    session.expect_row(37, "--- ----", 0)  # the cursor line replaces the question
    session.close_window()
    session.expect_row(37, "Do you REALLY want to exit ZAV [y/n]?", 21)
    session.key("Y")
    session.expect_exit(0)


def scenario_resize(session):
    session.pass_splash()
    session.resize(960, 600)
    wait_for("the resize", lambda: session.window_height() == 600)
    session.expect_picture()  # CRT picture, close to the screen on average
    session.resize(960, 599)
    wait_for("the resize", lambda: session.window_height() == 599)
    session.expect_picture()
    session.key("Escape", "y")
    session.expect_exit(0)


def scenario_shader_fault(session, software_after):
    """A shader that fails to build after a resize leaves the program running: on the plain
    picture when the CRT program failed, on the software path when the text program failed."""
    session.pass_splash()
    session.resize(960, 600)
    if software_after:
        wait_for("the software path", lambda: session.flag(3) == 1)
    else:
        wait_for("the resize", lambda: session.window_height() == 600)
    session.assert_running()
    session.key("shift+1")
    session.expect_row(1, "CRT effect OFF", 50)
    session.expect_picture()
    session.key("Escape", "y")
    session.expect_exit(0)


SCENARIOS = {"screens": scenario_screens, "close": scenario_close, "resize": scenario_resize,
             "note": scenario_note, "play": scenario_play,
             "crtShaderFault": lambda session: scenario_shader_fault(session, False),
             "textShaderFault": lambda session: scenario_shader_fault(session, True)}


def main():
    zav, check, name = sys.argv[1:4]
    software = "--software" in sys.argv[4:]
    env = {}
    if name == "crtShaderFault":
        env["ZAV_TEST_SHADER_FAULT"] = "crt"
    if name == "textShaderFault":
        env["ZAV_TEST_SHADER_FAULT"] = "text"
    if name == "note":
        # SDL's disk driver writes the real output stream to a file, paced like a sound card.
        audio_dir = tempfile.TemporaryDirectory(prefix="zavAudio")
        env["SDL_AUDIODRIVER"] = "disk"
        env["SDL_DISKAUDIOFILE"] = os.path.join(audio_dir.name, "out.raw")
    run_scenario(zav, check, SCENARIOS[name], software, env)
    print(f"{name}{' (software)' if software else ''}: passed")


if __name__ == "__main__":
    main()
