#!/usr/bin/env bash
# A check of 10,000 new files by name and size against five catalogs of
# 1,000,000 records each (one open, four named with --also), against its
# yardstick: loading the five as `velmora-cli search CAT --name none` does,
# one after another. Prints the pairs, the median of the pairwise ratios and
# the check's peak memory beside the five files' total size.
# Usage: also_pairs.sh BUILD-DIR WORK-DIR [PAIRS]
set -eu
build=$1 work=$2 pairs=${3:-15}
cli=$build/src/velmora-cli
source "$(dirname "$0")/pairs.sh"
mkdir -p "$work"
for k in 1 2 3 4 5; do
  [ -s "$work/cat$k.vlm" ] || "$build/bench/bench_catalog" generate "$work/cat$k.vlm" 1000000 > /dev/null
done
if [ ! -d "$work/new" ]; then
  mkdir -p "$work/new"
  # 1,000 files named and sized as records of the catalogs (found by the
  # check), 9,000 of names no record has.
  "$cli" dump "$work/cat1.vlm" | awk -F'\t' '$5 != "フォルダ" { gsub(",", "", $3); if ($3 + 0 < 1000000 && !seen[$1]++) print $1 "\t" $3 }' |
    grep -v '/' | head -n 1000 | while IFS=$'\t' read -r name size; do
      truncate -s "$size" "$work/new/$name" 2> /dev/null || true
    done
  for ((i = 0; i < 9000; i++)); do printf 'new %d' "$i" > "$work/new/new-$i.txt"; done
fi
echo "new files: $(ls "$work/new" | wc -l)"
yardstick() {
  local start=$EPOCHREALTIME
  for k in 1 2 3 4 5; do "$cli" search "$work/cat$k.vlm" --name none > /dev/null; done
  echo "$EPOCHREALTIME - $start" | bc -l
}
velmora() {
  timed "$cli" check "$work/cat1.vlm" -r --by FN,FS --also "$work/cat2.vlm" --also "$work/cat3.vlm" \
    --also "$work/cat4.vlm" --also "$work/cat5.vlm" "$work"/new
}
cd "$work"
run_pairs "$pairs"
total=$(cat "$work"/cat?.vlm | wc -c)
peak=$( { /usr/bin/time -f '%M' "$cli" check "$work/cat1.vlm" -r --by FN,FS --also "$work/cat2.vlm" \
  --also "$work/cat3.vlm" --also "$work/cat4.vlm" --also "$work/cat5.vlm" "$work"/new > /dev/null; } 2>&1 | tail -n1)
matched=$("$cli" check "$work/cat1.vlm" -r --by FN,FS --also "$work/cat2.vlm" --also "$work/cat3.vlm" \
  --also "$work/cat4.vlm" --also "$work/cat5.vlm" "$work"/new | awk -F'\t' '$3 != ""' | wc -l)
printf 'files with a match: %d\n' "$matched"
printf 'peak memory %d KiB; the five files %d KiB; ratio %.3f\n' "$peak" $((total / 1024)) \
  "$(echo "$peak * 1024 / $total" | bc -l)"
