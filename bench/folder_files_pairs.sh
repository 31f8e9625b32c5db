#!/usr/bin/env bash
# A folder's files taken in as records against find's listing of the same warm
# tree, in pairs (find, then Velmora), and the median of the pairs' ratios.
# Usage: folder_files_pairs.sh DIR [PAIRS] [core|gui]
#   core: build/bench/bench_folder files DIR, the capture alone (the default)
#   gui:  build/bench/bench_intake folder DIR, the desktop program's drop with
#         "フォルダの中身を登録" on, from the drop to WM_INTAKE_DONE (offscreen,
#         in a scratch folder with an empty Velmora.ini, so that its settings
#         stay there)
# Velmora's time is the one the program measures; find's is its whole run.
# Run it with nothing else on the machine (under the build lock).
set -eu
dir=$1
pairs=${2:-15}
kind=${3:-core}
bench=$(cd "$(dirname "$0")/.." && pwd)/build/bench
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: > "$scratch/Velmora.ini"

velmora() {
  if [ "$kind" = gui ]; then
    (cd "$scratch" && QT_QPA_PLATFORM=offscreen "$bench/bench_intake" folder "$dir" 2>/dev/null) |
      sed -n 's/.*taken in \([0-9.]*\) s.*/\1/p'
  else
    "$bench/bench_folder" files "$dir" | sed -n 's/.*  \([0-9.]*\) s$/\1/p'
  fi
}
yardstick() { timed find "$dir" -type f -printf '%s %T@ %p\n'; }

source "$(dirname "$0")/pairs.sh"
run_pairs "$pairs"
