#!/usr/bin/env python3
"""What `cmake --install` puts on a desktop: installed into a folder of its own, the menu entry
must open files with zav and declare the tunes' MIME type, the MIME package must be well-formed,
valid and give the desktop's MIME database the .zav name and the tune magic, the icons must be
there, and the preset library must be in share/zav, where the installed tracker looks for it. desktop-file-validate, xmllint (against the DTD of the system's own MIME package) and
update-mime-database are used where present.

Usage: desktopCheck.py CMAKE BUILD_DIR SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

MIME_TYPE = "audio/x-zav"
MAGIC = "ZAV by VOLKARA!!"
NAMESPACE = "{http://www.freedesktop.org/standards/shared-mime-info}"
SYSTEM_MIME_PACKAGE = "/usr/share/mime/packages/freedesktop.org.xml"


def fail(message):
    raise SystemExit("FAILED: " + message)


def desktop_entry(path):
    """The [Desktop Entry] group's keys."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]":
                key, _, value = line.partition("=")
                keys[key] = value
    return keys


def check_desktop_entry(path):
    keys = desktop_entry(path)
    if keys.get("Exec", "").split()[:2] != ["zav", "%f"]:
        fail(f"Exec opens no file: {keys.get('Exec')!r}")
    if MIME_TYPE not in keys.get("MimeType", "").split(";"):
        fail(f"MimeType lacks {MIME_TYPE}: {keys.get('MimeType')!r}")
    if keys.get("Icon") != "zav" or keys.get("Type") != "Application":
        fail("Icon or Type")
    validator = shutil.which("desktop-file-validate")
    if validator:
        result = subprocess.run([validator, path], capture_output=True, text=True)
        if result.returncode != 0 or result.stdout.strip():
            fail("desktop-file-validate: " + result.stdout + result.stderr)
    else:
        print("(no desktop-file-validate: the entry's keys were checked only)")


def system_mime_dtd(folder):
    """The DTD inside the system's own MIME package, as a file; None when there is none."""
    try:
        with open(SYSTEM_MIME_PACKAGE, encoding="utf-8") as f:
            head = f.read(20000)
    except OSError:
        return None
    found = re.search(r"<!DOCTYPE mime-info \[(.*?)\]>", head, re.S)
    if not found:
        return None
    path = os.path.join(folder, "mime-info.dtd")
    with open(path, "w", encoding="utf-8") as f:
        f.write(found.group(1))
    return path


def check_mime_package(path, folder):
    root = ElementTree.parse(path).getroot()  # raises on XML that is not well-formed
    if root.tag != NAMESPACE + "mime-info":
        fail(f"root element {root.tag}")
    types = root.findall(NAMESPACE + "mime-type")
    if [t.get("type") for t in types] != [MIME_TYPE]:
        fail("the MIME types declared")
    globs = [g.get("pattern") for g in types[0].iter(NAMESPACE + "glob")]
    matches = [(m.get("type"), m.get("offset"), m.get("value"))
               for m in types[0].iter(NAMESPACE + "match")]
    if globs != ["*.zav"] or matches != [("string", "0", MAGIC)]:
        fail(f"globs {globs}, magic {matches}")
    dtd = system_mime_dtd(folder)
    xmllint = shutil.which("xmllint")
    if dtd and xmllint:
        result = subprocess.run([xmllint, "--noout", "--dtdvalid", dtd, path],
                                capture_output=True, text=True)
        if result.returncode != 0:
            fail("xmllint: " + result.stderr)
    else:
        print("(no xmllint or MIME DTD: the package was checked as XML only)")


def check_mime_database(share):
    """What update-mime-database (run by the install where present) made of the package."""
    database = os.path.join(share, "mime")
    if not os.path.exists(os.path.join(database, "globs2")):
        if shutil.which("update-mime-database"):
            fail("the install did not update the MIME database")
        print("(no update-mime-database: the database was not built)")
        return
    with open(os.path.join(database, "globs2"), encoding="utf-8") as f:
        if f"{MIME_TYPE}:*.zav" not in f.read():
            fail("globs2 lacks *.zav")
    with open(os.path.join(database, "magic"), "rb") as f:
        if MAGIC.encode() not in f.read():
            fail("the magic file lacks the tune magic")


def main():
    cmake, build, source = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="zavInstall") as prefix:
        env = dict(os.environ)
        env.pop("DESTDIR", None)
        result = subprocess.run([cmake, "--install", build, "--prefix", prefix], env=env,
                                capture_output=True, text=True)
        if result.returncode != 0:
            fail("cmake --install: " + result.stdout + result.stderr)
        share = os.path.join(prefix, "share")
        for part in ("bin/zav", "bin/zavtool", "share/applications/zav.desktop",
                     "share/mime/packages/zav.xml", "share/icons/hicolor/64x64/apps/zav.png",
                     "share/icons/hicolor/64x64/mimetypes/audio-x-zav.png",
                     "share/zav/presets.bnk"):
            if not os.path.isfile(os.path.join(prefix, part)):
                fail(f"{part} was not installed")
        with open(os.path.join(share, "zav", "presets.bnk"), "rb") as installed, \
                open(os.path.join(source, "data", "presets.bnk"), "rb") as committed:
            if installed.read() != committed.read():
                fail("share/zav/presets.bnk is not the committed preset library")
        check_desktop_entry(os.path.join(share, "applications", "zav.desktop"))
        check_mime_package(os.path.join(share, "mime", "packages", "zav.xml"), prefix)
        check_mime_database(share)
    print("desktop files: passed")


if __name__ == "__main__":
    main()
