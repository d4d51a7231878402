#!/usr/bin/env bash
# Generates an update from a product tree of about 500 MB (binaries, text, already compressed files and
# many tiny files) and compares it, on the same tree in the same run, with Info-ZIP `zip -9` making one
# archive per file (a) one after another and (b) one process per core (xargs -P).
# Prints both time ratios, the size ratio against (a) and our peak memory.
# Goals on 16 cores: ours <= 0.1 of (a) and <= 0.8 of (b); size within 0.5% of (a); peak memory < 256 MiB.
#
# Usage: bench/generator.sh <build folder with bench_generate_update> [size in MB, default 500]
set -euo pipefail
build=${1:?usage: $0 <build folder> [MB]}
megabytes=${2:-500}
tool="$build/bench/bench_generate_update"
[ -x "$tool" ] || { echo "missing $tool (configure with -DZAD_BENCH=ON and build)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

echo "making a product tree of about $megabytes MB in $work/src"
/usr/bin/python3 - "$work/src" "$megabytes" <<'PY'
import os, random, sys, zlib
root, total = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
rnd = random.Random(500)
words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 10))) for _ in range(4000)]
def text(n):
    out = bytearray()
    while len(out) < n:
        out += b" ".join(rnd.choice(words) for _ in range(12)) + b"\r\n"
    return bytes(out[:n])
def binary(n):
    # Code-like data: runs of repeated records mixed with noise, compresses to about half.
    out = bytearray()
    while len(out) < n:
        if rnd.random() < 0.5:
            out += rnd.randbytes(rnd.randint(16, 512))
        else:
            rec = rnd.randbytes(rnd.randint(4, 64))
            out += rec * rnd.randint(2, 40)
    return bytes(out[:n])
def write(rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
budget = {"bin": total * 45 // 100, "text": total * 25 // 100, "media": total * 25 // 100, "tiny": total * 5 // 100}
n = 0
while budget["bin"] > 0:
    size = min(budget["bin"], rnd.randint(256 * 1024, 12 * 1024 * 1024))
    write(f"bin/mod{n // 40}/lib{n}.dll", binary(size)); budget["bin"] -= size; n += 1
n = 0
while budget["text"] > 0:
    size = min(budget["text"], rnd.randint(4 * 1024, 4 * 1024 * 1024))
    write(f"doc/part{n // 60}/page{n}.txt", text(size)); budget["text"] -= size; n += 1
n = 0
while budget["media"] > 0:
    size = min(budget["media"], rnd.randint(64 * 1024, 8 * 1024 * 1024))
    ext = (".jpg", ".png", ".zip")[n % 3]
    write(f"media/set{n // 50}/item{n}{ext}", rnd.randbytes(size)); budget["media"] -= size; n += 1
n = 0
while budget["tiny"] > 0:
    size = min(budget["tiny"], rnd.randint(20, 3000))
    write(f"conf/group{n // 500}/set{n}.ini", text(size)); budget["tiny"] -= size; n += 1
PY
files=$(find "$work/src" -type f | wc -l)
echo "tree: $files files, $(du -sm "$work/src" | cut -f1) MB"
sync

now() { date +%s.%N; }

echo "ours: generating the update"
t0=$(now)
/usr/bin/time -f "%M" -o "$work/ours.mem" "$tool" "$work/src" "$work/ours" > "$work/ours.log"
t1=$(now)
ours=$(echo "$t1 - $t0" | bc)
ours_size=$(find "$work/ours" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')

echo "(a) zip -9, one process per file, in sequence"
mkdir -p "$work/a"
t0=$(now)
(cd "$work/src" && find . -type f -print0 | while IFS= read -r -d '' f; do
    mkdir -p "$work/a/$(dirname "$f")"; zip -9 -q -X "$work/a/$f.zip" "$f"; done)
t1=$(now)
seq_time=$(echo "$t1 - $t0" | bc)
seq_size=$(find "$work/a" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')

echo "(b) zip -9, one process per file, $cores at a time"
mkdir -p "$work/b"
(cd "$work/src" && find . -type d -print0 | (cd "$work/b" && xargs -0 mkdir -p))
t0=$(now)
(cd "$work/src" && find . -type f -print0 | xargs -0 -P "$cores" -n 1 sh -c 'zip -9 -q -X "$0/$1.zip" "$1"' "$work/b")
t1=$(now)
par_time=$(echo "$t1 - $t0" | bc)

peak_kib=$(cat "$work/ours.mem")
printf 'ours %.2f s, (a) %.2f s, (b) %.2f s\n' "$ours" "$seq_time" "$par_time"
printf 'time ratio ours/(a): %.3f (goal <= 0.1)\n' "$(echo "$ours / $seq_time" | bc -l)"
printf 'time ratio ours/(b): %.3f (goal <= 0.8)\n' "$(echo "$ours / $par_time" | bc -l)"
printf 'size ratio ours/(a): %.4f (goal within 0.5%%: 0.995 .. 1.005)\n' "$(echo "$ours_size / $seq_size" | bc -l)"
printf 'peak memory: %.1f MiB (goal < 256 MiB)\n' "$(echo "$peak_kib / 1024" | bc -l)"
