#!/usr/bin/env python3
"""Packs one folder as a .zip that depends on nothing but the files' contents.

    python3 cmake/pack_zip.py FOLDER SECONDS OUTPUT

The folder and everything under it, names in sorted order (a folder's before what
it holds); modes rw-r--r-- for files and rwxr-xr-x for folders,
whatever the umask; every time the given one (in UTC); no owners, and no
extra fields, which would carry the files' own times and owners.
"""
import os
import sys
import time
import zipfile


def entry(name, seconds, mode):
    # A zip's times start in 1980.
    info = zipfile.ZipInfo(name, time.gmtime(max(seconds, 315532800))[:6])
    info.create_system = 3  # Unix, whose modes the external attributes hold
    info.external_attr = mode << 16
    if name.endswith("/"):
        info.external_attr |= 0x10  # and DOS's directory flag, for Windows
    return info


def main():
    folder, seconds, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    parent = os.path.dirname(os.path.abspath(folder))
    members = {}  # name in the zip -> its file, or None for a folder
    for here, _, files in os.walk(os.path.abspath(folder)):
        name = os.path.relpath(here, parent).replace(os.sep, "/") + "/"
        members[name] = None
        for file in files:
            members[name + file] = os.path.join(here, file)
    with zipfile.ZipFile(output, "w") as archive:
        for name in sorted(members):
            if members[name] is None:
                archive.writestr(entry(name, seconds, 0o40755), b"")
                continue
            with open(members[name], "rb") as source:
                archive.writestr(entry(name, seconds, 0o100644), source.read(), zipfile.ZIP_DEFLATED, 9)


if __name__ == "__main__":
    main()
