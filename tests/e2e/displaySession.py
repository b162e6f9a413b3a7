#!/usr/bin/env python3
"""The OpenGL display at the size a 1920 x 1200 desktop gives (1152 x 720, with the CRT pass):
its pictures when only changed cells are drawn, and the idle tracker's own CPU use.

Usage: displaySession.py ZAV WINDOWCHECK PRESENTCHECK SCENARIO [--cpu-bound PERCENT]
Scenarios:
  pictures  zavpresentcheck at several window sizes: drawing only what changed gives exactly
            the pictures that drawing everything gives
  idle      the tracker after its splash, left alone: the CPU time of the process (all its
            threads) over a few seconds stays under PERCENT of one core. That is the process's
            own time, so a busy machine does not inflate it; without --cpu-bound the figure is
            only printed (builds with sanitizers are far slower and say nothing about it).
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from shellSession import run_scenario, start_xvfb, wait_for  # noqa: E402

LARGE_SCREEN = "1920x1200x24"
IDLE_SECONDS = 4.0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def scenario_pictures(present_check):
    env = dict(os.environ)
    # Under AddressSanitizer: the platform's libraries keep allocations to the end of the
    # process, so leaks are checked by the unit tests, not here.
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
    xvfb, display = start_xvfb(LARGE_SCREEN)
    env["DISPLAY"] = display
    try:
        # The CRT pass at 1.8 times the emulated size and at over 2 (where its edge pixels
        # sample the picture's second column), the plain picture at 1.5 times.
        result = subprocess.run([present_check, "check", "1152x720", "1300x812", "960x599"],
                                env=env, capture_output=True, text=True, timeout=600)
    finally:
        xvfb.terminate()
        xvfb.wait()
    print(result.stdout, result.stderr)
    if result.returncode != 0:
        raise AssertionError("the pictures differ")


def idle(session, bound):
    session.pass_splash()
    wait_for("the CRT picture", lambda: session.window_height() == 720 and session.flag(4) == 1)
    session.expect_picture()
    # The pattern editor's cursor blinks: the loop presents about eight times a second.
    before = cpu_seconds(session.process.pid)
    started = time.monotonic()
    time.sleep(IDLE_SECONDS)  # the measuring period, not a wait for anything
    share = (cpu_seconds(session.process.pid) - before) / (time.monotonic() - started) * 100
    print(f"idle at 1152 x 720 with the CRT pass: {share:.1f} % of one core")
    session.assert_running()
    if bound is not None and share >= bound:
        raise AssertionError(f"idle CPU {share:.1f} % is not under {bound} %")
    session.key("Escape", "y")
    session.expect_exit(0)


def main():
    zav, check, present_check, name = sys.argv[1:5]
    bound = None
    if "--cpu-bound" in sys.argv:
        bound = float(sys.argv[sys.argv.index("--cpu-bound") + 1])
    if name == "pictures":
        scenario_pictures(present_check)
    elif name == "idle":
        run_scenario(zav, check, lambda session: idle(session, bound), screen=LARGE_SCREEN)
    else:
        raise SystemExit(f"unknown scenario {name}")
    print(f"{name}: passed")


if __name__ == "__main__":
    main()
