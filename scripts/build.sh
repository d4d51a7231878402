#!/usr/bin/env bash
# Configures and builds one build folder. Usage: scripts/build.sh [normal|sanitize] [extra cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-normal}
shift || true
jobs=$(nproc)
case "$kind" in
  normal)
    dir="$root/build"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    ;;
  sanitize)
    # clang, AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz targets come with it.
    dir="$root/build-sanitize"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
      -DZAD_SANITIZE=ON -DZAD_FUZZ=ON "$@" >/dev/null
    ;;
  *)
    echo "usage: $0 [normal|sanitize]" >&2
    exit 2
    ;;
esac
cmake --build "$dir" -j "$jobs"
