#!/usr/bin/env bash
# Installs what is missing, builds the tool and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" normal
exec "$root/build/app/ZADovuDaruzavArorare" "$@"
