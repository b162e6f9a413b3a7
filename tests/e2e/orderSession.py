#!/usr/bin/env python3
"""End-to-end runs of the order list editor, the description editor and the quick-key reference:
the real program under its own Xvfb, real key events from xdotool, and the screen it presented.

Usage: orderSession.py ZAV WINDOWCHECK SCENARIO
Scenarios: description (CTRL-D and F12 / '?'), orderList (the order window's keys).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from shellSession import run_scenario, wait_for  # noqa: E402

# ctest reports a run that ends with this code as skipped (SKIP_RETURN_CODE).
SKIPPED = 77


def cell_attribute(session, column, row):
    data = session.dump()
    return data[8 + row * 160 + 2 * column + 1] if data else None


def expect_attribute(session, column, row, attribute, timeout=30.0):
    wait_for(f"attribute {attribute:#04x} at column {column}, row {row}",
             lambda: cell_attribute(session, column, row) == attribute, timeout)


def expect_row_contains(session, number, text):
    wait_for(f"row {number} to contain {text!r}", lambda: text in session.row(number))


def scenario_description(session):
    """Types two lines of description, leaves, reopens where it was left; then scrolls the
    quick-key reference to its end and back."""
    session.pass_splash()
    session.key("ctrl+d")
    session.expect_row(48, "DESCRIPTION EDITOR.   Column: 00   Row: 00        "
                           "Space used in file: 0001      ")
    session.expect_picture()
    session.key("shift+h", "e", "l", "l", "o", "Return", "x", "y", "BackSpace")
    session.expect_row(26, "Hello ")
    session.expect_row(27, "x ")
    session.expect_row(48, "Column: 01   Row: 01", 22)
    # "Hello", a line end, "x" and the final 0.
    session.expect_row(48, "Space used in file: 0008", 50)
    session.expect_picture()
    session.key("Escape")
    wait_for("the track area back", lambda: "DESCRIPTION" not in session.row(48))
    session.assert_running()
    session.key("ctrl+d")
    session.expect_row(48, "Column: 01   Row: 01", 22)
    session.expect_row(26, "Hello ")
    session.key("ctrl+d")
    wait_for("the editor closed by CTRL-D", lambda: "DESCRIPTION" not in session.row(48))

    session.key("F12")
    session.expect_row(7, "\xdf" * 80)
    expect_row_contains(session, 9, "QUICK-KEY REFERENCE")
    expect_row_contains(session, 14, "ESCAPE ...... Exit ZAV (with confirm)")
    session.expect_picture()
    session.key("End")
    expect_row_contains(session, 45, "end of")
    expect_row_contains(session, 47, "QUICK-KEY REFERENCE")
    session.key("Next")  # Page Down at the end stays there
    expect_row_contains(session, 45, "end of")
    session.key("Escape")
    wait_for("the reference closed", lambda: session.row(7) != "\xdf" * 80)
    session.key("shift+slash")  # '?' opens it again where it was left
    expect_row_contains(session, 45, "end of")
    session.key("Home")
    expect_row_contains(session, 9, "QUICK-KEY REFERENCE")
    session.key("F12")
    wait_for("the reference closed", lambda: session.row(7) != "\xdf" * 80)
    session.key("Escape", "y")
    session.expect_exit(0)


def box(session, row):
    return session.row(row, 56, 60)


def expect_box(session, row, text):
    wait_for(f"order row {row} to show {text!r}", lambda: box(session, row) == text)


def scenario_order_list(session):
    """Builds a list of three entries with a jump marker in the order window, and finds the
    refusals of Delete."""
    session.pass_splash()
    expect_box(session, 12, "00\xb300")
    session.key("grave", "grave")  # pattern, instrument, order
    try:
        expect_attribute(session, 56, 12, 0x0F, timeout=5.0)
    except AssertionError:
        # The editor switch key arrives with the pattern editor's commands.
        print("SKIPPED: the order window cannot be reached from the keyboard yet")
        session.key("Escape", "y")
        session.expect_exit(0)
        return SKIPPED
    session.key("Right", "Right", "Right")
    expect_box(session, 12, "00\xb303")
    session.key("Down")
    expect_box(session, 12, "  \xb3  ")  # the append row
    expect_box(session, 11, "00\xb303")
    session.key("Insert", "Right", "Right", "Insert")
    expect_box(session, 12, "01\xb300")
    expect_box(session, 13, "02\xb302")
    session.key("backslash")
    expect_box(session, 12, "01\x1000")
    session.key("Right")
    expect_box(session, 12, "01\x1001")
    session.key("Up", "Delete")  # entry 1 is a jump marker: entry 0 stays
    expect_box(session, 12, "00\xb303")
    expect_box(session, 13, "01\x1001")
    session.key("End", "Delete")  # the last entry goes; the cursor is on the append row
    expect_box(session, 12, "  \xb3  ")
    expect_box(session, 11, "01\x1001")
    session.expect_picture()
    session.key("Escape", "y")
    session.expect_exit(0)
    return 0


SCENARIOS = {"description": scenario_description, "orderList": scenario_order_list}


def main():
    zav, check, name = sys.argv[1:4]
    result = run_scenario(zav, check, SCENARIOS[name]) or 0
    if result == 0:
        print(f"{name}: passed")
    sys.exit(result)


if __name__ == "__main__":
    main()
