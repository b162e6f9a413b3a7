#!/usr/bin/env python3
"""Timings of the real program under its own Xvfb: process start to the first presented frame,
and the main loop's CPU use while idle, in both display paths; then the presentation benchmarks.

Usage: appTimings.py BUILD_DIR   (BUILD_DIR holds zav and bench/zavdisplaybench)
"""
import os
import subprocess
import sys
import tempfile
import time


def start_xvfb(size):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size,
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        return xvfb, ":" + pipe.readline().strip()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_program(zav, display, software, runs=5, idle_seconds=5.0):
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    if software:
        env["MESA_GL_VERSION_OVERRIDE"] = "3.0"
    first_frames = []
    idle = None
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
            process.kill()
            process.wait()
    first_frames.sort()
    return first_frames[len(first_frames) // 2], idle


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    build = os.path.abspath(build)
    zav = os.path.join(build, "zav")
    # A 1067 pixel wide desktop gives 640 x 400 windows (OpenGL drawn plainly); on a 1920 x 1200
    # desktop the OpenGL window is 1152 x 720 and takes the CRT pass.
    small, small_display = start_xvfb("1067x800x24")
    try:
        first, idle = run_program(zav, small_display, False)
        print(f"OpenGL   640 x 400, plain: start to first presented frame {first * 1000:.0f} ms "
              f"(median of 5), idle CPU {idle:.1f} % of one core")
    finally:
        small.terminate()
        small.wait()
    xvfb, display = start_xvfb("1920x1200x24")
    try:
        for software in (False, True):
            name = "software 640 x 400:    " if software else "OpenGL  1152 x 720, CRT:"
            first, idle = run_program(zav, display, software)
            print(f"{name} start to first presented frame {first * 1000:.0f} ms (median of 5), "
                  f"idle CPU {idle:.1f} % of one core")
        env = dict(os.environ, DISPLAY=display)
        subprocess.run([os.path.join(build, "bench", "zavdisplaybench")], env=env, check=True)
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
