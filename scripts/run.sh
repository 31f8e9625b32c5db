#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program with the
# given arguments (a catalog file to open, or nothing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target velmora velmora-cli
if [ -x "$root/build/src/velmora" ]; then
  exec "$root/build/src/velmora" "$@"
fi
exec "$root/build/src/velmora-cli" --help
