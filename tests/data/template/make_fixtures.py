#!/usr/bin/env python3
"""Writes the template-file fixtures of this folder, byte for byte as the template editor saves them
(UTF-8 with a byte-order mark, CR LF line ends, two blanks per level)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
BOM = b"\xef\xbb\xbf"


def write(name, lines, bom=True):
    data = "".join(line + "\r\n" for line in lines).encode("utf-8")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write((BOM if bom else b"") + data)


# One block "Core" holding one copy of "bin\app.exe" into "bin", mode IfExistsOlder, platform = x64.
write("example.stf", [
    "QX Auto Setup Template File #1.00",
    "ID;5C0D4A7B9E2F41C3A8B6D0E1F2A3B4E1;",
    "Name;App;",
    "",
    "[BLOCK]",
    "  Name;Core;",
    "  [FILE]",
    "    SourceFull;bin\\app.exe;",
    "    TargetPath;bin;",
    "    UpdateMode;IfExistsOlder;",
    "    Cond;OSPlatform#3BOp#3B=#3BPlatform#3Bx64#3B;",
    "  [END]",
    "[END]",
])

# Every key of every element, escapes, a multi-line note, non-ASCII text and an ELSE chain.
write("full.stf", [
    "QX Auto Setup Template File #1.00",
    "ID;0123456789ABCDEF0123456789ABCDEF;",
    "Name;Full \u017dlu\u0165ou\u010dk\u00fd;",
    "Desc;All keys#3B escaped #23#2C#3C#3E#7C;",
    "Note;line 1#0D#0Aline 2;",
    "",
    "[BLOCK]",
    "  Name;Core;",
    "  Desc;Main files;",
    "  Note;block note;",
    "  CondBind;OR;",
    "  Cond;OSPlatform#3BOp#3B=#3BPlatform#3Bx64#3B;",
    "  Cond;Language#3BOp#3B=#3BLang#3BENG#3B;",
    "  [FILE]",
    "    SourceFull;bin\\app.exe;",
    "    TargetPath;bin;",
    "    TargetName;main.exe;",
    "    UpdateMode;IfExistsNewer;",
    "    UseSrcByThis;T;",
    "    AutoCreateDir;T;",
    "    Note;copy note;",
    "    Cond;FileVersion#3BFileName#3B.\\bin\\app.exe#3BOp#3B#233E=#3BFileVer#3B1.2.0.0#3B;",
    "  [END]",
    "  [FILE]",
    "    SourceFull;bin\\lang\\*.txt;",
    "    TargetPath;bin\\lang;",
    "    UpdateMode;Never;",
    "    ElsePE;T;",
    "  [END]",
    "  [CREATEDIR]",
    "    TargetPath;logs;",
    "    Cond;FileExists#3BNeg#3BT#3BFileName#3B.\\logs\\x.log#3B;",
    "  [END]",
    "[END]",
    "[CREATEDIR]",
    "[END]",
])
