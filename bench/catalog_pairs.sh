#!/usr/bin/env bash
# Catalog file work against its yardstick on the same warm file, in pairs
# (yardstick, then Velmora), and the median of the pairs' ratios.
# Usage: catalog_pairs.sh load|dump|save|save-loaded CATALOG [PAIRS]
#   load: build/bench/bench_catalog load CATALOG, whole process, against
#         cat CATALOG > /dev/null, whole process
#   dump: build/src/velmora-cli dump CATALOG > /dev/null, whole process, against
#         the load above, whole process
#   save: the save step bench_catalog save-nosync times (no sync), against
#         cp CATALOG OUT, whole process (no sync either); OUT is removed
#         before each run
#   save-loaded: the same save step, against cp's copy timed in a process
#         that has loaded the catalog first, as the save's has (bench_catalog
#         copy-nosync): the memory the two find free is then alike
# BENCH_CATALOG and VELMORA_CLI name other builds of the two programs (to
# compare with an older build). Run it with nothing else on the machine
# (under the build lock).
set -eu
what=$1
file=$2
pairs=${3:-15}
root=$(cd "$(dirname "$0")/.." && pwd)/build
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_cat() { cat "$file" > /dev/null; }
bench_catalog=${BENCH_CATALOG:-$root/bench/bench_catalog}
velmora_cli=${VELMORA_CLI:-$root/src/velmora-cli}
run_load() { "$bench_catalog" load "$file" > /dev/null; }
run_dump() { "$velmora_cli" dump "$file" > /dev/null; }
run_cp() { cp "$file" "$scratch/cp.vlm"; }

yardstick() {
  case $what in
    load) timed run_cat ;;
    dump) timed run_load ;;
    save) rm -f "$scratch/cp.vlm"; sync -f "$scratch" 2>/dev/null || true; timed run_cp ;;
    save-loaded)
      rm -f "$scratch/cp.vlm"; sync -f "$scratch" 2>/dev/null || true
      "$bench_catalog" copy-nosync "$file" "$scratch/cp.vlm" |
        sed -n 's/.*copy \([0-9.]*\) s$/\1/p' ;;
  esac
}
velmora() {
  case $what in
    load) timed run_load ;;
    dump) timed run_dump ;;
    save | save-loaded)
      rm -f "$scratch/save.vlm"
      if [ "$what" = save-loaded ]; then sync -f "$scratch" 2>/dev/null || true; fi
      "$bench_catalog" save-nosync "$file" "$scratch/save.vlm" |
        sed -n 's/.*save \([0-9.]*\) s$/\1/p' ;;
  esac
}

source "$(dirname "$0")/pairs.sh"
run_pairs "$pairs"
