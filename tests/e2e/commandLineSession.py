#!/usr/bin/env python3
"""The tracker's command line: --help, --version (the same line as zavtool's), wrong arguments,
and `zav TUNE` run under its own Xvfb with the disk audio driver: the tune is loaded after the
splash as CTRL-L would load it, F5 plays it, and a file that cannot be loaded is reported and
leaves the new tune.

Usage: commandLineSession.py ZAV WINDOWCHECK ZAVTOOL SCENARIO
Scenarios: options, tune, badFiles.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from fileSession import FileSession  # noqa: E402
from shellSession import audio_frames, run_scenario, wait_for  # noqa: E402

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


def run_without_window(zav, *args):
    # No display: a tracker that started anyway would end at once with code 1.
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    return subprocess.run([zav, *args], env=env, capture_output=True, text=True, timeout=30)


def scenario_options(zav, zavtool):
    for option in ("--help", "-h"):
        result = run_without_window(zav, option)
        if result.returncode != 0 or "Usage: zav [TUNE]" not in result.stdout:
            raise AssertionError(f"{option}: {result.returncode} {result.stdout!r}")
        for key in ("F5", "F12", "Esc", "CTRL-L"):
            if key not in result.stdout:
                raise AssertionError(f"--help does not mention {key}")
    version = run_without_window(zav, "--version")
    tool_version = subprocess.run([zavtool, "--version"], capture_output=True, text=True)
    if version.returncode != 0 or not version.stdout.startswith("ZAV "):
        raise AssertionError(f"--version: {version.returncode} {version.stdout!r}")
    if tool_version.stdout != version.stdout:
        raise AssertionError(f"zavtool says {tool_version.stdout!r}, zav {version.stdout!r}")
    for args, message in ((["--frobnicate"], "unknown option '--frobnicate'"),
                          (["one.zav", "two.zav"], "one tune at a time")):
        result = run_without_window(zav, *args)
        if result.returncode != 2 or message not in result.stderr or result.stdout:
            raise AssertionError(f"{args}: {result.returncode} {result.stderr!r}")


def loudest(path, start):
    return max((abs(v) for v in audio_frames(path, start)), default=0)


def scenario_tune(session):
    """Started as `zav tunes/demo.zav` from another folder: loaded after the splash, played with
    F5; quick save writes back to that file, and the requester opens in its folder."""
    audio = session.extra_env["SDL_DISKAUDIOFILE"]
    tune = session.path(os.path.join("tunes", "demo.zav"))
    with open(tune, "rb") as f:
        original = f.read()
    session.pass_splash()
    session.expect_status("Tune loaded")
    session.expect_row(22, "demo.zav  ", 52)
    wait_for("audio to flow", lambda: os.path.getsize(audio) > 48000 * 4 // 4)
    start = os.path.getsize(audio)
    if loudest(audio, 0) > 50:
        raise AssertionError("sound before F5")
    session.key("F5")
    session.expect_row(3, "SPECTRUM", 67)
    wait_for("the tune in the captured audio", lambda: loudest(audio, start) > 1000)
    session.key("F8")

    # CTRL-S saves to the file it came from, without asking, and nowhere else.
    session.key("ctrl+s")
    session.expect_status("Tune file saved")
    if os.path.exists(session.path("demo.zav")):
        raise AssertionError("the save went to the working directory")
    with open(tune, "rb") as f:
        if f.read()[:16] != original[:16]:
            raise AssertionError("the saved tune is not a tune")
    session.load_with_requester("demo.zav")  # the requester lists tunes/
    session.key("Escape", "y")
    session.expect_exit(0)


def bad_file(session, message):
    session.window()
    session.expect_row(47, "press a key!", 34)
    session.key("a")
    session.expect_prompt(message)
    session.key("space")
    wait_for("the prompt to go", lambda: message not in session.row(37, 0, 79))
    session.expect_row(37, "--- ----", 0)  # the new tune's empty pattern
    session.expect_row(22, "Pattern: 00", 13)
    session.assert_running()
    session.key("Escape", "y")
    session.expect_exit(0)


def main():
    zav, check, zavtool, name = sys.argv[1:5]
    if name == "options":
        scenario_options(zav, zavtool)
        print("options: passed")
        return
    audio_dir = tempfile.TemporaryDirectory(prefix="zavAudio")
    env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.path.join(audio_dir.name, "out.raw")}
    if name == "tune":
        def prepared(session):
            os.mkdir(session.path("tunes"))
            shutil.copy(os.path.join(EXAMPLES, "harbour-lights.zav"),
                        session.path("tunes/demo.zav"))
            session.start_zav()
            scenario_tune(session)
        run_scenario(zav, check, prepared, False, env, FileSession, start=False,
                     args=[os.path.join("tunes", "demo.zav")])
    elif name == "badFiles":
        cases = (("missing.zav", None,
                  "** ERROR: File not found or file error! ** (No such file or directory)"),
                 ("damaged.zav", b"ZAV by VOLKARA!!\x21\x06", "** ERROR: Could not read file! **"))
        for file_name, content, message in cases:
            def prepared(session):
                if content is not None:
                    with open(session.path(file_name), "wb") as f:
                        f.write(content)
                session.start_zav()
                bad_file(session, message)
            run_scenario(zav, check, prepared, False, env, FileSession, start=False,
                         args=[file_name])
    else:
        raise SystemExit(f"unknown scenario {name}")
    print(f"{name}: passed")


if __name__ == "__main__":
    main()
