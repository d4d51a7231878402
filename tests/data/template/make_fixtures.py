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


def esc(text):
    """The field escape of the template file."""
    out = []
    for ch in text:
        if ord(ch) < 32 or ch in "#,;<>|":
            out.append("#%02X" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def cond(key, *fields, neg=False):
    """A Cond line's value: the condition text (class key and its properties), escaped once more."""
    text = esc(key) + ";"
    if neg:
        text += "Neg;T;"
    for name, value in fields:
        text += esc(name) + ";" + esc(value) + ";"
    return "Cond;" + esc(text) + ";"


def element(tag, lines):
    return ["[" + tag + "]"] + lines + ["[END]"]


def indent(lines):
    """Two blanks per level, as the editor saves nested elements."""
    out, depth = [], 0
    for line in lines:
        if line == "[END]":
            depth -= 1
        out.append("  " * depth + line if line else line)
        if line.startswith("[") and line != "[END]":
            depth += 1
    return out


# The template of the grid views: every element kind, all thirteen condition classes, both bindings,
# ELSE and ELSE IF, every update mode and flag, nesting six levels deep (so the level colours wrap),
# notes with backslashes, leading digits and two lines, and one command that fails its check.
grid = [
    "QX Auto Setup Template File #1.00",
    "ID;6A1B2C3D4E5F60718293A4B5C6D7E8F9;",
    "Name;Grid views;",
    "",
]
deep = element("FILE", [
    "SourceFull;data\\deep.dat;",
    "TargetPath;data;",
    "UpdateMode;Never;",
])
level5 = element("BLOCK", ["Name;Level 5;"] + deep)
level4 = element("BLOCK", [
    "Name;Level 4;",
    cond("AppVersion", ("Op", ">"), ("AppVer", "1.5.0.0")),
] + level5)
level3 = element("BLOCK", ["Name;Level 3;"] + level4)
level2 = element("BLOCK", [
    "Name;Level 2;",
    cond("OSVersion", ("Op", ">="), ("OSVer", "6.1")),
] + level3)
desktops = element("BLOCK", [
    "Name;Desktops;",
    "ElsePE;T;",
    cond("IsWorkstation"),
    cond("IsNotebook", neg=True),
] + element("CREATEDIR", ["TargetPath;cache;"]))
server = element("BLOCK", [
    "Name;Server parts;",
    cond("IsServer"),
] + element("FILE", [
    "SourceFull;srv\\service.exe;",
    "TargetPath;srv;",
    "UpdateMode;IfExists;",
    cond("FileExists", ("FileName", ".\\srv\\service.exe")),
    cond("FileDirExists", ("FileDirName", ".\\srv\\data")),
    cond("OperatingSystem", ("Op", "<>"), ("OS", "Windows XP")),
]) + level2 + desktops)
application = element("BLOCK", [
    "Name;Application;",
    "Note;Main program files;",
    "CondBind;OR;",
    cond("OSPlatform", ("Op", "="), ("Platform", "x64")),
    cond("Language", ("Op", "="), ("Lang", "ENG")),
] + element("FILE", [
    "SourceFull;bin\\app.exe;",
    "TargetPath;bin;",
    "UpdateMode;IfExistsOlder;",
    "UseSrcByThis;T;",
    "Note;" + esc("Built by C:\\Build\\out\\app.exe") + ";",
    cond("FileVersion", ("FileName", ".\\bin\\app.exe"), ("Op", "<"), ("FileVer", "2.0.0.0")),
    cond("ProductVersion", ("FileName", ".\\bin\\app.exe"), ("Op", "<="), ("ProductVer", "2.0.0.0")),
]) + element("FILE", [
    "SourceFull;bin\\app.exe;",
    "TargetPath;bin;",
    "TargetName;app-old.exe;",
    "UpdateMode;IfExistsNewer;",
    "ElsePE;T;",
    "Note;2024 release of the old build;",
]) + element("CREATEDIR", [
    "TargetPath;logs\\;",
    cond("DirExists", ("DirName", ".\\logs"), neg=True),
]) + element("FILE", [
    "SourceFull;doc\\*.txt;",
    "TargetPath;doc;",
    "UpdateMode;IfNotExists;",
    "AutoCreateDir;T;",
]) + server)
grid += application
grid += element("FILE", [
    "SourceFull;;",
    "TargetPath;bin;",
    "Note;" + esc("Source is missing\r\nsecond line") + ";",
])
grid += element("CREATEDIR", ["TargetPath;temp;"])
write("grid.stf", indent(grid))
