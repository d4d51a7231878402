#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build's tests, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer together with every fuzz target briefly on its
# corpus. Test servers are started by the tests themselves on 127.0.0.1 and stopped after them.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/install-deps.sh" || exit 1

status=0
echo "== normal build (the benchmarks are built too, so that they keep building; they run apart)"
if bash "$root/scripts/build.sh" normal -DZAD_BENCH=ON; then
  (cd "$root/build" && ctest -j "$jobs" --output-on-failure --timeout 900) || status=1
else
  status=1
fi

echo "== sanitizer build (address, undefined) with fuzz targets"
if bash "$root/scripts/build.sh" sanitize; then
  (cd "$root/build-sanitize" && ctest -j "$jobs" --output-on-failure --timeout 900) || status=1
else
  status=1
fi
exit $status
