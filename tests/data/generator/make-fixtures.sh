#!/usr/bin/env bash
# Builds the generator's fixtures from the files beside this script with the mingw binutils (windres,
# ld): app.exe, a 32-bit executable image whose version resource is demo-app.rc, padded with zero bytes
# to exactly 100,000 bytes (the padding lies after the image, where readers of the image never look).
# The output is committed, so the tests need no mingw. Run from anywhere: tests/data/generator/make-fixtures.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i686-w64-mingw32-windres --preprocessor=cpp -c 65001 -i "$here/demo-app.rc" -o "$work/demo-app.o"
i686-w64-mingw32-ld --no-insert-timestamp -e 0 -s -o "$work/app.exe" "$work/demo-app.o"
/usr/bin/python3 - "$work/app.exe" "$here/app.exe" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert len(data) <= 100000, len(data)
open(sys.argv[2], "wb").write(data + bytes(100000 - len(data)))
PY
echo "fixtures written to $here"
