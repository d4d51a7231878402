#!/usr/bin/env bash
# Generates updates from three product trees and compares them, in the same run, with reference tools:
#  1. synthetic: about 500 MB of made-up binaries, text, already compressed files and many tiny files;
#  2. real: about 900 MB of this machine's own files (a Java runtime image, large shared libraries, fonts,
#     documentation, .gz and .png files, 212 tiny files);
#  3. names: 40,000 small files whose names repeat across 800 folders (the payload naming walks), and the
#     first 20,000 of them on their own.
# For trees 1 and 2 it prints our time against Info-ZIP `zip -9` making one archive per file (a) one after
# another and (b) $cores at a time, and (c) `pigz -9 -K` per file with $cores threads; the average number
# of busy cores ((user + sys) / wall); our compressed size against (a) on the files both deflate; and our
# peak memory. For tree 3 it prints the time of the two walks, the peak memory, and the memory each file
# costs: the growth of the peak from 20,000 to 40,000 files, so that what every run costs drops out (the
# median of three runs of each size, as the payload threads' buffers vary a little from run to run).
# Goals on 16 cores (real tree): ours <= 0.08 of (a), <= 0.55 of (b), <= 0.75 of (c); at least 14 busy
# cores; size at most 0.25% above (a); peak memory < 256 MiB. Names tree: walks < 2 s, memory < 256 MiB,
# memory per file < 1 KiB.
# The machine should be otherwise idle: other load takes cores from every contestant, ours most.
#
# Usage: bench/generator.sh <build folder with bench_generate_update> [synthetic MB, default 500]
#        TREES="real names" bench/generator.sh <build folder>   (a subset of synthetic, real, names)
set -euo pipefail
build=${1:?usage: $0 <build folder> [MB]}
megabytes=${2:-500}
trees=${TREES:-synthetic real names}
tool="$(cd "$build" && pwd)/bench/bench_generate_update"
[ -x "$tool" ] || { echo "missing $tool (configure with -DZAD_BENCH=ON and build)" >&2; exit 2; }
for t in zip pigz bc python3; do command -v "$t" >/dev/null || { echo "missing $t (scripts/install-deps.sh)" >&2; exit 2; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

make_synthetic() {
/usr/bin/python3 - "$1" "$megabytes" <<'PY'
import os, random, sys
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
}

# The machine's own files, picked the same way on every machine of this kind: the largest Java runtime
# image, large shared libraries (4 MiB and more) up to about 610 MB, every library of 1-4 MiB and a share of
# the smaller ones, fonts, documentation, a few .gz and .png files and 212 tiny files.
make_real() {
/usr/bin/python3 - "$1" <<'PY'
import glob, os, shutil, sys
dest, target = sys.argv[1], 900_000_000
def regular(paths):
    out = []
    for p in paths:
        try:
            if os.path.isfile(p) and not os.path.islink(p):
                out.append((p, os.path.getsize(p)))
        except OSError:
            pass
    return out
def walk(top, pred):
    found = []
    for d, dirs, files in os.walk(top):
        dirs.sort()
        found += [os.path.join(d, f) for f in sorted(files)]
    return [x for x in regular(found) if pred(*x)]
picked = []
def take(items, budget=None, count=None, cat=""):
    got = n = 0
    for p, s in items:
        if budget is not None and got + s > budget:
            continue
        if count is not None and n >= count:
            break
        picked.append((cat, p, s)); got += s; n += 1
    return got
total = take(sorted(regular(glob.glob("/usr/lib/jvm/*/lib/modules")), key=lambda x: -x[1])[:1], cat="java")
libs = walk("/usr/lib/x86_64-linux-gnu", lambda p, s: ".so" in os.path.basename(p) and s >= 4096)
big = sorted([x for x in libs if (4 << 20) <= x[1] <= (150 << 20)], key=lambda x: (-x[1], x[0]))
total += take(big, budget=int(target * 0.68), cat="biglib")
mid = sorted([x for x in libs if x[1] < 4 << 20])
total += take([x for x in mid if x[1] >= 1 << 20], cat="lib")
total += take([x for x in mid if x[1] < 1 << 20][::4], count=190, cat="lib")
total += take(walk("/usr/share/fonts", lambda p, s: s > 512), budget=20 << 20, count=30, cat="font")
docs = walk("/usr/share/doc", lambda p, s: s > 512)
total += take([x for x in docs if not x[0].endswith(".gz")][::7], budget=25 << 20, count=60, cat="doc")
total += take([x for x in docs if x[0].endswith(".gz")][::40], count=40, cat="gz")
total += take(walk("/usr/share", lambda p, s: p.endswith(".png") and s > 512)[::3], count=25, budget=10 << 20, cat="png")
total += take(walk("/usr/share/doc", lambda p, s: 0 < s <= 512)[::3], count=212, cat="tiny")
total += take([x for x in mid[2::4] if x[1] >= 1 << 20], budget=max(0, target - total), cat="lib")
for i, (cat, p, s) in enumerate(picked):
    folder = os.path.join("conf", "g%d" % (i % 7)) if cat == "tiny" else cat
    d = os.path.join(dest, folder, os.path.basename(p))
    while os.path.exists(d):
        d = os.path.join(os.path.dirname(d), "x" + os.path.basename(d))
    os.makedirs(os.path.dirname(d), exist_ok=True)
    shutil.copyfile(p, d)
PY
}

# 40,000 small files in 800 folders of 50, their names drawn from 120 that repeat from folder to folder;
# a smaller count makes the first files of the same tree.
make_names() {
/usr/bin/python3 - "$1" "$2" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rnd = random.Random(40000)
stems = ["readme", "index", "lib", "data", "setup", "config", "main", "help", "license", "icon", "strings",
         "module", "a.b", "core", "util"]
exts = [".txt", ".html", ".dll", ".bin", ".ini", ".xml", ".dat", "", ".c", ".json"]
names = [s + e for s in stems for e in exts][:120]
words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(500)]
for i in range(count):
    folder = os.path.join(root, "pkg%03d" % (i // 1000), "part%04d" % (i // 50))
    if i % 50 == 0:
        os.makedirs(folder, exist_ok=True)
        chosen = rnd.sample(names, 50)
    size = rnd.randint(20, 512) if rnd.random() < 0.3 else rnd.randint(600, 8000)
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rnd.choice(words) for _ in range(10)) + b"\n"
    with open(os.path.join(folder, chosen[i % 50]), "wb") as f:
        f.write(bytes(out[:size]))
PY
}

now() { date +%s.%N; }
ratio() { echo "$1 / $2" | bc -l; }

# Runs a command under GNU time; sets secs (wall), cpu (user + sys) and peak (KiB).
timed() {
    local out=$1; shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" > "$out"
    read -r secs user sys peak < "$work/time.txt"
    cpu=$(echo "$user + $sys" | bc)
}

# Sums the compressed sizes of the entries that both we and (a) deflated.
size_on_both_deflated() {
/usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import os, sys, zipfile
descriptor, ours, theirs = sys.argv[1:4]
pairs, src = [], None
for line in open(descriptor, encoding="utf-8", errors="replace"):
    line = line.strip()
    if line.startswith("SrcArch="):
        src = line[8:].replace("\\", "/")
    elif line.startswith("SrcFile="):
        src = None
    elif line.startswith("Dst=") and src:
        pairs.append((src, line[4:].lstrip(".\\").replace("\\", "/")))
a = b = 0
for arch, rel in pairs:
    o = zipfile.ZipFile(os.path.join(ours, arch)).infolist()[0]
    t = zipfile.ZipFile(os.path.join(theirs, rel + ".zip")).infolist()[0]
    if o.compress_type == 8 and t.compress_type == 8:
        a += o.compress_size; b += t.compress_size
print(a, b)
PY
}

compare_tree() {
    local name=$1 src=$2
    local files
    files=$(find "$src" -type f | wc -l)
    echo "== $name tree: $files files, $(du -sm "$src" | cut -f1) MB"
    sync
    timed "$work/$name.txt" "$tool" "$src" "$work/$name-ours" 2>"$work/$name.err"
    local ours=$secs ours_cpu=$cpu ours_peak=$peak
    echo "ours: $(cat "$work/$name.err")"

    echo "(a) zip -9, one process per file, in sequence"
    mkdir -p "$work/$name-a"
    local t0 t1
    t0=$(now)
    (cd "$src" && find . -type f -print0 | while IFS= read -r -d '' f; do
        mkdir -p "$work/$name-a/$(dirname "$f")"; zip -9 -q -X "$work/$name-a/$f.zip" "$f"; done)
    t1=$(now)
    local seq_time
    seq_time=$(echo "$t1 - $t0" | bc)

    echo "(b) zip -9, one process per file, $cores at a time"
    mkdir -p "$work/$name-b"
    (cd "$src" && find . -type d -print0 | (cd "$work/$name-b" && xargs -0 mkdir -p))
    t0=$(now)
    (cd "$src" && find . -type f -print0 | xargs -0 -P "$cores" -n 1 sh -c 'zip -9 -q -X "$0/$1.zip" "$1"' "$work/$name-b")
    t1=$(now)
    local par_time
    par_time=$(echo "$t1 - $t0" | bc)
    rm -rf "$work/$name-b"

    echo "(c) pigz -9 -K, one file after another, $cores threads each"
    mkdir -p "$work/$name-c"
    (cd "$src" && find . -type d -print0 | (cd "$work/$name-c" && xargs -0 mkdir -p))
    t0=$(now)
    (cd "$src" && find . -type f -print0 | while IFS= read -r -d '' f; do
        pigz -9 -K -p "$cores" -c "$f" > "$work/$name-c/$f.zip"; done)
    t1=$(now)
    local pigz_time
    pigz_time=$(echo "$t1 - $t0" | bc)
    rm -rf "$work/$name-c"

    local sizes
    sizes=$(size_on_both_deflated "$work/$name.txt" "$work/$name-ours" "$work/$name-a")
    read -r ours_size seq_size <<< "$sizes"
    rm -rf "$work/$name-a" "$work/$name-ours"

    printf 'ours %.2f s (cpu %.1f s), (a) %.2f s, (b) %.2f s, (c) %.2f s; load before: %s\n' \
        "$ours" "$ours_cpu" "$seq_time" "$par_time" "$pigz_time" "$load_before"
    printf 'time ratio ours/(a): %.3f (goal <= 0.08)\n' "$(ratio "$ours" "$seq_time")"
    printf 'time ratio ours/(b): %.3f (goal <= 0.55)\n' "$(ratio "$ours" "$par_time")"
    printf 'time ratio ours/(c): %.3f (goal <= 0.75)\n' "$(ratio "$ours" "$pigz_time")"
    printf 'busy cores, ours: %.1f of %d (goal >= 14)\n' "$(ratio "$ours_cpu" "$ours")" "$cores"
    printf 'size ratio ours/(a) on the files both deflate: %.4f (goal <= 1.0025)\n' "$(ratio "$ours_size" "$seq_size")"
    printf 'peak memory, ours: %.1f MiB (goal < 256 MiB)\n' "$(ratio "$ours_peak" 1024)"
}

for tree in $trees; do
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    case $tree in
    synthetic)
        echo "making a synthetic product tree of about $megabytes MB"
        make_synthetic "$work/synthetic"
        compare_tree synthetic "$work/synthetic"
        rm -rf "$work/synthetic" ;;
    real)
        echo "copying a tree of this machine's own files"
        make_real "$work/real"
        compare_tree real "$work/real"
        rm -rf "$work/real" ;;
    names)
        echo "making 40,000 files with repeated names, and the first 20,000 of them"
        make_names "$work/names" 40000
        make_names "$work/names20k" 20000
        sync
        # Sets median to the median peak of three runs on a tree; the last run's times stay in secs, cpu
        # and names.err.
        median_peak() {
            local runs=()
            for _ in 1 2 3; do
                rm -rf "$work/names-ours"
                timed "$work/names.txt" "$tool" "$1" "$work/names-ours" 2>"$work/names.err"
                runs+=("$peak")
            done
            median=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)
        }
        median_peak "$work/names20k"
        peak20k=$median
        median_peak "$work/names"
        peak40k=$median
        echo "== names tree: 40000 files; load before: $load_before"
        echo "ours: $(cat "$work/names.err") (goal: walks < 2 s)"
        printf 'ours %.2f s (cpu %.1f s), peak memory %.1f MiB (goal < 256 MiB)\n' "$secs" "$cpu" "$(ratio "$peak40k" 1024)"
        printf 'memory per file: %.0f bytes (peak %.1f MiB at 20,000 files, %.1f MiB at 40,000; goal < 1024)\n' \
            "$(echo "($peak40k - $peak20k) * 1024 / 20000" | bc -l)" "$(ratio "$peak20k" 1024)" "$(ratio "$peak40k" 1024)"
        rm -rf "$work/names" "$work/names20k" "$work/names-ours" ;;
    *) echo "unknown tree $tree" >&2; exit 2 ;;
    esac
done
