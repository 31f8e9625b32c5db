#!/bin/bash
# Puts the look-alikes of bench/hard_negatives.txt beside the calibration
# photos' copies, for `bench_picture lookup DIR`: every file of COPIES (as
# bench/picture_copies.sh made them) linked into DIR, and each listed
# look-alike that is not a calibration photo itself (those are among the
# copies' originals already) brought to at most 1024 pixels a side as
# DIR/hNNN-NAME.orig.jpg. A listed path that is not there is looked for
# under ROOT.
#   bash bench/hard_negatives.sh ROOT COPIES DIR
set -euo pipefail
root=$1 copies=$2 dir=$3
here=$(dirname "$0")
mkdir -p "$dir"
ln -sf "$(realpath "$copies")"/* "$dir"/
n=0
grep -v '^#' "$here/hard_negatives.txt" | grep -v '^$' | while read -r photo part; do
    n=$((n + 1))
    [ -z "$part" ] && grep -qxF "$photo" "$here/calibration_photos.txt" && continue
    [ -f "$photo" ] || photo="$root$photo"
    [ -f "$photo" ] || { echo "missing: $photo" >&2; continue; }
    name=$(basename "$photo")
    out="$dir/h$(printf %03d "$n")-${name%.*}.orig.jpg"
    if [ -n "$part" ]; then
        [ -f "$out" ] || convert "$photo" -crop "$part" +repage -resize '1024x1024>' -quality 92 "$out"
    else
        [ -f "$out" ] || convert "$photo" -resize '1024x1024>' -quality 92 "$out"
    fi
done
