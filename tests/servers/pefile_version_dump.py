#!/usr/bin/python3
"""Prints, as JSON, what python3-pefile finds in the version resource of a file.

Output: {"version": false} when pefile finds no version resource (or refuses the file), otherwise
{"version": true, "fixed": {...}, "tables": [{"key": ..., "entries": [[key, value], ...]}],
 "translations": [[langid, codepage], ...]}.
"""
import json
import sys

import pefile


def text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)


def dump(path):
    try:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    except pefile.PEFormatError:
        return {"version": False}
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed:
        return {"version": False}
    f = fixed[0]
    result = {
        "version": True,
        "fixed": {name: getattr(f, name) for name in (
            "Signature", "FileVersionMS", "FileVersionLS", "ProductVersionMS", "ProductVersionLS",
            "FileFlagsMask", "FileFlags", "FileOS", "FileType", "FileSubtype")},
        "tables": [],
        "translations": [],
    }
    for info_list in getattr(pe, "FileInfo", []):
        for info in info_list:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    result["tables"].append({
                        "key": text(table.LangID),
                        "entries": [[text(k), text(v)] for k, v in table.entries.items()],
                    })
            elif info.Key == b"VarFileInfo":
                for var in info.Var:
                    value = var.entry.get(b"Translation")
                    if value:
                        words = value.split()
                        for i in range(0, len(words) - 1, 2):
                            result["translations"].append([int(words[i], 16), int(words[i + 1], 16)])
    return result


if __name__ == "__main__":
    print(json.dumps(dump(sys.argv[1]), ensure_ascii=False))
