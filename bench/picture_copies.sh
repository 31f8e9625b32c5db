#!/bin/bash
# Makes the altered copies that `bench_picture lookup` measures: each photo of
# LIST (looked for under ROOT when not where the list says) brought to at
# most 1024 pixels a side (the "original", JPEG quality 92, or PNG for a PNG),
# and from it, with ImageMagick: 50 % and 25 % size, JPEG quality 30, PNG <->
# JPEG, 5 % cut from each edge, 10 % cut from the left and top only, 10 %
# from the right and bottom, 10 % from the bottom only, 5 % from the left
# only, 3 % from the left and 7 % from the right with 6 % from the top and 2 %
# from the bottom,
# brightness +15 %, grey, mirrored, turned 90 degrees, a small white box in a
# corner (a watermark). Files already there are kept.
#   bash bench/picture_copies.sh LIST ROOT DIR
set -euo pipefail
list=$1 root=$2 dir=$3
mkdir -p "$dir"
make_one() {
    local n=$1 photo=$2 dir=$3
    local ext=jpg other=png
    case "${photo,,}" in *.png) ext=png other=jpg ;; esac
    local o="$dir/$n.orig.$ext"
    [ -f "$o" ] || convert "$photo" -resize '1024x1024>' -quality 92 "$o"
    mk() { local out=$1; shift; [ -f "$out" ] || convert "$o" "$@" "$out"; }
    mk "$dir/$n.half.$ext" -resize 50%
    mk "$dir/$n.quarter.$ext" -resize 25%
    mk "$dir/$n.q30.jpg" -quality 30
    mk "$dir/$n.convert.$other"
    mk "$dir/$n.cut5.$ext" -shave 5%x5% +repage
    mk "$dir/$n.cut10.$ext" -gravity southeast -crop 90%x90%+0+0 +repage
    mk "$dir/$n.cutnw10.$ext" -gravity northwest -crop 90%x90%+0+0 +repage
    mk "$dir/$n.cutbottom10.$ext" -gravity north -crop 100%x90%+0+0 +repage
    mk "$dir/$n.cutleft5.$ext" -gravity east -crop 95%x100%+0+0 +repage
    local w h
    w=$(identify -format %w "$o") h=$(identify -format %h "$o")
    mk "$dir/$n.cut37.$ext" -crop "$((w * 90 / 100))x$((h * 92 / 100))+$((w * 3 / 100))+$((h * 6 / 100))" +repage
    mk "$dir/$n.bright.$ext" -brightness-contrast 15x0
    mk "$dir/$n.grey.$ext" -colorspace Gray
    mk "$dir/$n.mirror.$ext" -flop
    mk "$dir/$n.turn90.$ext" -rotate 90
    mk "$dir/$n.mark.$ext" -fill white -draw 'rectangle 20,20 140,60'
}
export -f make_one
n=0
grep -v '^#' "$list" | grep -v '^$' | while read -r photo; do
    n=$((n + 1))
    [ -f "$photo" ] || photo="$root$photo"
    printf '%03d\t%s\n' "$n" "$photo"
done | xargs -P 2 -d '\n' -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r n p <<< "{}"; make_one "$n" "$p" "'"$dir"'"'
