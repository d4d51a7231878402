#!/usr/bin/python3
"""Writes a small demo product and an update template for it, for walking the wizard by hand and for the
tests that drive it:

  demo_product.py --out DIR [--version TEXT]

  DIR/Release/bin/app.exe          a small Windows executable with a version resource (stored zipped)
  DIR/Release/bin/lang/*.txt       language files picked by a mask
  DIR/Release/docs/readme.txt      a short text (at most 512 bytes: stored as it is)
  DIR/Release/logo.png             a picture (stored as it is)
  DIR/demo.stf                     the template: a block "Core" with the program and its language files,
                                   the readme and the picture, and a folder "logs" created on the client

The files are the same on every run apart from --version, which goes into the readme and the language files
so that a second build of the product differs from the first.
"""
import argparse
import os
import shutil
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
APP_EXE = os.path.join(HERE, "..", "data", "generator", "app.exe")
BOM = b"\xef\xbb\xbf"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def png(width, height):
    """A tiny grey-blue gradient PNG."""
    row = b"\x00" + b"".join(bytes((x * 255 // width, 96, 160)) for x in range(width))
    rows = row * height

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


TEMPLATE = [
    "QX Auto Setup Template File #1.00",
    "ID;D3E0A1B2C3D4E5F60718293A4B5C6D7E;",
    "Name;Demo product;",
    "Desc;Program, language files, readme and logo;",
    "",
    "[BLOCK]",
    "  Name;Core;",
    "  Desc;The program and its language files;",
    "  [FILE]",
    "    SourceFull;bin\\app.exe;",
    "    TargetPath;bin;",
    "    UpdateMode;IfExistsOlder;",
    "    AutoCreateDir;T;",
    "  [END]",
    "  [FILE]",
    "    SourceFull;bin\\lang\\*.txt;",
    "    TargetPath;bin\\lang;",
    "    AutoCreateDir;T;",
    "  [END]",
    "[END]",
    "[FILE]",
    "  SourceFull;docs\\readme.txt;",
    "  TargetPath;docs;",
    "  AutoCreateDir;T;",
    "[END]",
    "[FILE]",
    "  SourceFull;logo.png;",
    "  TargetPath;;",
    "[END]",
    "[CREATEDIR]",
    "  TargetPath;logs;",
    "[END]",
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", default="1.0")
    args = parser.parse_args()

    release = os.path.join(args.out, "Release")
    os.makedirs(os.path.join(release, "bin"), exist_ok=True)
    shutil.copyfile(APP_EXE, os.path.join(release, "bin", "app.exe"))
    version = args.version.encode()
    write(os.path.join(release, "bin", "lang", "en.txt"),
          b"; English texts of version " + version + b"\r\n" + b"".join(
              b"TEXT%04d=Message number %d\r\n" % (i, i) for i in range(200)))
    write(os.path.join(release, "bin", "lang", "de.txt"),
          b"; Deutsche Texte der Version " + version + b"\r\n" + b"".join(
              b"TEXT%04d=Meldung Nummer %d\r\n" % (i, i) for i in range(200)))
    write(os.path.join(release, "docs", "readme.txt"),
          b"Demo product " + version + b"\r\nInstall the update with the client's updater.\r\n")
    write(os.path.join(release, "logo.png"), png(48, 24))
    write(os.path.join(args.out, "demo.stf"),
          BOM + "".join(line + "\r\n" for line in TEMPLATE).encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
