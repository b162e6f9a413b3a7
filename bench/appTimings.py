#!/usr/bin/env python3
"""Timings of the real program under its own Xvfb, in both display paths: process start to the
first presented frame, the main loop's CPU use while idle (the process's own CPU time, all its
threads, over a few seconds of wall time) and the time from a key event to the picture that
shows it; then the presentation benchmarks.

A key's picture counts as shown when the screen dump (ZAV_SCREEN_DUMP), which the program
writes right after the presentation that shows a changed screen, has changed. The keys are Down
and Up in the pattern editor, which scroll the whole track area: the largest change one key
usually makes. They are sent through the XTEST extension directly, so no helper program's start
is counted.

Usage: appTimings.py BUILD_DIR [ZAV]   (BUILD_DIR holds zav and bench/zavdisplaybench; ZAV, if
                                       given, is the program timed instead of BUILD_DIR/zav)
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile
import time


def start_xvfb(size):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size,
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        return xvfb, ":" + pipe.readline().strip()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class KeyPresser:
    """Key events through XTEST, as a keyboard would send them."""

    def __init__(self, display):
        self.x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit("cannot open " + display)

    def press(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def key_latencies(display, dump, count):
    """Milliseconds from each key event to the dump of the picture that shows it."""
    presser = KeyPresser(display)
    latencies = []
    try:
        for i in range(count):
            before = read_file(dump)
            sent = time.monotonic()
            presser.press("Down" if i % 2 == 0 else "Up")
            while read_file(dump) == before:
                if time.monotonic() - sent > 10:
                    raise SystemExit("a key was not shown within 10 s")
                time.sleep(0.001)
            latencies.append((time.monotonic() - sent) * 1000)
            time.sleep(0.3)  # keys as a person types them, not as a burst
    finally:
        presser.close()
    return sorted(latencies)


def run_program(zav, display, software, runs=5, idle_seconds=5.0, keys=0):
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    if software:
        env["MESA_GL_VERSION_OVERRIDE"] = "3.0"
    first_frames = []
    idle = None
    latencies = []
    for run in range(runs):
        with tempfile.TemporaryDirectory() as tmp:
            dump = os.path.join(tmp, "screen.bin")
            env["ZAV_SCREEN_DUMP"] = dump
            started = time.monotonic()
            process = subprocess.Popen([zav], env=env, cwd=tmp)
            while not os.path.exists(dump):
                if time.monotonic() - started > 30:
                    raise SystemExit("no frame within 30 s")
                time.sleep(0.001)
            first_frames.append(time.monotonic() - started)
            if run == runs - 1:
                window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                         str(process.pid)], env=env, capture_output=True,
                                        text=True).stdout.split()[0]
                subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "space"], env=env)
                time.sleep(1.0)
                before = cpu_seconds(process.pid)
                time.sleep(idle_seconds)
                idle = (cpu_seconds(process.pid) - before) / idle_seconds * 100
                if keys:
                    latencies = key_latencies(display, dump, keys)
            process.kill()
            process.wait()
    first_frames.sort()
    return first_frames[len(first_frames) // 2], idle, latencies


def describe_latencies(latencies):
    if not latencies:
        return ""
    median = latencies[len(latencies) // 2]
    return (f", key to picture {median:.0f} ms median, {latencies[-1]:.0f} ms worst "
            f"(of {len(latencies)})")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    build = os.path.abspath(build)
    zav = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(build, "zav")
    # A 1067 pixel wide desktop gives 640 x 400 windows (OpenGL drawn plainly); on a 1920 x 1200
    # desktop the OpenGL window is 1152 x 720 and takes the CRT pass.
    small, small_display = start_xvfb("1067x800x24")
    try:
        first, idle, latencies = run_program(zav, small_display, False, keys=20)
        print(f"OpenGL   640 x 400, plain: start to first presented frame {first * 1000:.0f} ms "
              f"(median of 5), idle CPU {idle:.1f} % of one core{describe_latencies(latencies)}")
    finally:
        small.terminate()
        small.wait()
    xvfb, display = start_xvfb("1920x1200x24")
    try:
        for software in (False, True):
            name = "software 640 x 400:    " if software else "OpenGL  1152 x 720, CRT:"
            first, idle, latencies = run_program(zav, display, software, keys=20)
            print(f"{name} start to first presented frame {first * 1000:.0f} ms (median of 5), "
                  f"idle CPU {idle:.1f} % of one core{describe_latencies(latencies)}")
        env = dict(os.environ, DISPLAY=display)
        bench = os.path.join(build, "bench", "zavdisplaybench")
        if os.path.exists(bench):
            subprocess.run([bench], env=env, check=True)
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
