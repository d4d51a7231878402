#!/usr/bin/env bash
# Builds the version-resource fixtures from the .rc files beside this script with the mingw binutils
# (windres, ld), plus a truncated library, a junk file that starts with "MZ" and a 16-bit NE stub.
# The outputs are committed, so the tests need no mingw. Run from anywhere: tests/data/version/make-fixtures.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() { # build <i686|x86_64> <name>
    local arch=$1 name=$2
    "$arch-w64-mingw32-windres" --preprocessor=cpp -c 65001 -i "$here/$name.rc" -o "$work/$name.o"
    "$arch-w64-mingw32-ld" -shared --no-insert-timestamp -e 0 -s -o "$here/$name.dll" "$work/$name.o"
}

build i686 pe32
build x86_64 pe32plus
build i686 twotables
build i686 noversion

/usr/bin/python3 - "$here" <<'PY'
import random, struct, sys
here = sys.argv[1]
data = open(f"{here}/pe32.dll", "rb").read()
# Cut inside the fixed file information: the resource directory still points at the block.
key = "VS_VERSION_INFO".encode("utf-16-le")
cut = data.index(key) + len(key) + 20
open(f"{here}/truncated.dll", "wb").write(data[:cut])
# "MZ" followed by deterministic noise.
rnd = random.Random(20261217)
open(f"{here}/junk.dll", "wb").write(b"MZ" + bytes(rnd.randrange(256) for _ in range(2046)))
# A 16-bit NE executable stub: DOS header, e_lfanew at 0x3C pointing at an "NE" header.
mz = bytearray(0x40)
mz[0:2] = b"MZ"
struct.pack_into("<I", mz, 0x3C, 0x40)
ne = bytearray(0x40)
ne[0:2] = b"NE"
open(f"{here}/ne16.exe", "wb").write(bytes(mz + ne))
PY
echo "fixtures written to $here"
