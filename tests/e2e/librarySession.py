#!/usr/bin/env python3
"""End-to-end runs of the instrument librarian: the real program in a fresh working directory under
its own Xvfb, real key events from xdotool, and the bank file it leaves behind.

Usage: librarySession.py ZAV WINDOWCHECK SCENARIO [--software]
Scenarios: storeIntoNewBank, bankFromElsewhere, shelves.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from shellSession import run_scenario, wait_for  # noqa: E402


def expect_text(session, number, text):
    wait_for(f"row {number} to show {text!r}", lambda: text in session.row(number))


def create_bank_with_category(session, name):
    """CTRL-I in a directory without a bank: create one, which starts with the presets found
    beside the program, and add a category, sorted after the eight preset categories: the ninth
    row."""
    session.key("ctrl+i")
    expect_text(session, 37, "No instrument bank found, create [y/n]?")
    session.key("y")
    expect_text(session, 26, "INSTRUMENT LIBRARY")
    expect_text(session, 32, "Bass")  # the first preset category
    session.key("n")
    expect_text(session, 37, "Name:")
    session.key(*name, "Return")
    expect_text(session, 40, name)


def choose_file(session, name):
    """In the file requester, which starts on <PARENT>: the file's first letter, then Return."""
    expect_text(session, 38, name)  # the row below <PARENT>
    session.key(name[0])
    expect_text(session, 37, name)
    session.key("Return")


def make_permanent(session, bank):
    """ESC with changes made, answered with y; returns the bank file's bytes."""
    session.key("Escape")
    expect_text(session, 37, "You've made changes; make them permanent [y/n]?")
    session.key("y")
    wait_for("ZAV.BNK", lambda: os.path.exists(bank))
    with open(bank, "rb") as f:
        return f.read()


def scenario_store_into_new_bank(session):
    """CTRL-I in a directory without a bank: create one, which starts with the presets found beside
    the program, add a category, store the tune's instrument 1 (".INS") and make it permanent;
    ZAV.BNK then holds the presets, the category and the instrument."""
    bank = os.path.join(session.tmp.name, "ZAV.BNK")
    session.pass_splash()
    create_bank_with_category(session, "Zoo")
    expect_text(session, 40, "---")
    session.key("Right", "l")
    expect_text(session, 32, ".INS")
    expect_text(session, 40, "    1")
    data = make_permanent(session, bank)
    if not data.startswith(b"ZAV BANK V01"):
        raise AssertionError(f"not a bank: {data[:16]!r}")
    for part in (b"\x03Zoo", b"\x04.INS", b"\x0bFinger Bass"):
        if part not in data:
            raise AssertionError(f"{part!r} is missing from the bank: {data[:200]!r}")
    leftovers = [name for name in os.listdir(session.tmp.name) if "ZAV.BNK." in name]
    if leftovers:
        raise AssertionError(f"temporary files left: {leftovers}")
    # Back on the main screen; the bank is read again on the next visit.
    session.expect_row(26, " " * 20, 30)
    session.key("ctrl+i")
    expect_text(session, 40, "Zoo")
    session.key("Escape")
    session.expect_row(26, " " * 20, 30)
    session.key("Escape", "y")
    session.expect_exit(0)


def write_ibk(path, names):
    """An IBK bank of 128 audible two-operator voices, the first ones named."""
    registers = bytes([0x21, 0x21, 0x18, 0x04, 0xF4, 0xF2, 0x24, 0x15, 0x01, 0x00, 0x06])
    records = b"".join(registers + bytes(5) for _ in range(128))
    padded = names + [""] * (128 - len(names))
    titles = b"".join(name.encode()[:8].ljust(9, b"\0") for name in padded)
    with open(path, "wb") as f:
        f.write(b"IBK\x1a" + records + titles)


def scenario_bank_from_elsewhere(session):
    """CTRL-G on an IBK bank lists its instruments; the arrows play each as the current
    instrument and ENTER keeps one. Then i in the librarian imports the whole bank into the
    highlighted category, a new one."""
    write_ibk(os.path.join(session.tmp.name, "drums.ibk"), ["Kick", "Snare", "HiHat"])
    bank = os.path.join(session.tmp.name, "ZAV.BNK")
    session.pass_splash()
    session.key("ctrl+g")
    choose_file(session, "drums")
    expect_text(session, 26, "IBK BANK drums.ibk: 128 INSTRUMENTS")
    expect_text(session, 32, "Kick")
    expect_text(session, 3, "Kick")
    session.key("Down")
    expect_text(session, 3, "Snare")
    session.key("Return")
    expect_text(session, 1, "Instrument loaded")
    session.expect_row(26, " " * 20, 30)
    expect_text(session, 3, "Snare")

    # A category of its own takes the whole bank.
    create_bank_with_category(session, "Zoo")
    session.key("i")
    choose_file(session, "drums")
    expect_text(session, 37, "128 instruments imported")
    session.key("space")
    expect_text(session, 40, "  128")
    data = make_permanent(session, bank)
    if b"\x03Zoo" not in data or b"\x05Snare" not in data or b"\x08drums 10" not in data:
        raise AssertionError(f"the category or the instruments are missing: {data[:200]!r}")
    session.key("Escape", "y")
    session.expect_exit(0)


def bank_image(categories, room):
    """A library bank of the named empty categories (sorted as the bank keeps them), then as many
    categories "Zfill 0000...." of 29 bytes as leave less than `room` bytes below the 65535-byte
    limit."""
    image = b"ZAV BANK V01"
    for name in categories:
        image += struct.pack("<HHB", 5 + len(name), 0, len(name)) + name.encode()
    number = 0
    while 65535 - len(image) >= room:
        name = f"Zfill {number:04d}".ljust(24, ".").encode()
        image += struct.pack("<HHB", 29, 0, 24) + name
        number += 1
    return image


def scenario_shelves(session):
    """A library on two shelves: ZAV.BNK, nearly full, and ZAV2.BNK. } and { turn between them
    and the frame names the open one; a bank imported onto the full first shelf asks to go onto
    the next one, lands there, and the librarian shows that shelf; leaving keeps it."""
    first_path = os.path.join(session.tmp.name, "ZAV.BNK")
    second_path = os.path.join(session.tmp.name, "ZAV2.BNK")
    first = bank_image(["Bass"], 2000)  # 128 voices need more than 2000 bytes
    with open(first_path, "wb") as f:
        f.write(first)
    with open(second_path, "wb") as f:
        f.write(bank_image(["Keys"], 65535))
    write_ibk(os.path.join(session.tmp.name, "drums.ibk"), ["Kick", "Snare", "HiHat"])
    def expect_shelf(label, first_category):
        """The frame's bottom line names the open shelf; the category list shows its bank."""
        expect_text(session, 49, label)
        expect_text(session, 32, first_category)

    session.pass_splash()
    session.key("ctrl+i")
    expect_text(session, 26, "INSTRUMENT LIBRARY")
    expect_shelf(" Shelf 1 of 2: ZAV.BNK ", "Bass")
    session.key("shift+bracketright")
    expect_shelf(" Shelf 2 of 2: ZAV2.BNK ", "Keys")
    session.key("shift+bracketleft")
    expect_shelf(" Shelf 1 of 2: ZAV.BNK ", "Bass")

    session.key("i")
    choose_file(session, "drums")
    expect_text(session, 37, "Shelf full.  Import onto ZAV2.BNK [y/n]?")
    session.key("y")
    expect_text(session, 37, "128 instruments imported")
    session.key("space")
    expect_shelf(" Shelf 2 of 2: ZAV2.BNK ", "Bass")
    expect_text(session, 32, "  128")
    session.key("Escape")
    expect_text(session, 37, "You've made changes; make them permanent [y/n]?")
    session.key("y")

    def second_shelf():
        with open(second_path, "rb") as f:
            return f.read()
    wait_for("the import in ZAV2.BNK", lambda: b"\x05Snare" in second_shelf())
    data = second_shelf()
    if b"\x04Bass" not in data or b"\x04Keys" not in data:
        raise AssertionError(f"a category is missing from ZAV2.BNK: {data[:200]!r}")
    with open(first_path, "rb") as f:
        if f.read() != first:
            raise AssertionError("the full shelf changed")
    session.key("Escape", "y")
    session.expect_exit(0)


SCENARIOS = {
    "storeIntoNewBank": scenario_store_into_new_bank,
    "bankFromElsewhere": scenario_bank_from_elsewhere,
    "shelves": scenario_shelves,
}


def main():
    zav, check, name = sys.argv[1:4]
    software = "--software" in sys.argv[4:]
    run_scenario(zav, check, SCENARIOS[name], software)
    print(f"{name}{' (software)' if software else ''}: passed")


if __name__ == "__main__":
    main()
