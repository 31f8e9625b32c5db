#!/usr/bin/env bash
# Content checks of a large tree against the duplicate finders, warm cache,
# each measurement in pairs (yardstick, then Velmora) and the median of each.
# Usage: content_pairs.sh TREE NEW [PAIRS]
#   TREE  a tree made by `bench_content_tree tree TREE`
#   NEW   500 new files made by `bench_content_tree new NEW TREE`
# Needs jdupes and xxhsum. Run it with nothing else on the machine (under the
# build lock). VELMORA_CLI names another velmora-cli to measure (an older build). Prints one line per comparison:
#   one-shot   velmora-cli check EMPTY -r --within --by FC TREE: every file of
#              the tree new, each matched against those before it: the groups
#              of copies jdupes -r TREE gives (bench/within_jdupes.sh checks
#              that), vs jdupes -r TREE, and vs xxhsum -H2 with two processes
#              over the files that share their size with another (those a
#              content check must read)
#   add+check  velmora-cli add CAT -r TREE, then check CAT -r --by FC TREE,
#              vs the one-shot form
#   new        velmora-cli check FPCAT --by FC NEW with the tree moved away
#              (FPCAT made with add --fingerprints) vs jdupes -r TREE NEW
#   fill       velmora-cli fingerprint CAT (a catalog without fingerprints) vs
#              xxhsum -H2 with two processes over every file
set -eu
tree=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
pairs=${3:-5}
cli=${VELMORA_CLI:-$(cd "$(dirname "$0")/.." && pwd)/build/src/velmora-cli}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; [ -d "$tree.away" ] && mv "$tree.away" "$tree"' EXIT

source "$(dirname "$0")/pairs.sh"  # timed, median

# The files that share their size with another: what a content check must read.
find "$tree" -type f -printf '%s\t%p\n' |
  awk -F'\t' '{ n[$1]++; p[NR] = $2; s[NR] = $1 } END { for (i = 1; i <= NR; i++) if (n[s[i]] > 1) print p[i] }' |
  tr '\n' '\0' > "$scratch/same-size"
find "$tree" -type f -print0 > "$scratch/all"
printf 'files %s, sharing a size %s\n' "$(tr -cd '\0' < "$scratch/all" | wc -c)" \
  "$(tr -cd '\0' < "$scratch/same-size" | wc -c)"
: | "$cli" make "$scratch/empty.vlm"
xxh_same() { xargs -0 -P2 -n 2000 xxhsum -H2 < "$scratch/same-size"; }
xxh_all() { xargs -0 -P2 -n 2000 xxhsum -H2 < "$scratch/all"; }
read_only() { "$cli" check "$scratch/empty.vlm" -r --within --by FC "$tree"; }
add_check() {
  rm -f "$scratch/cat.vlm"
  "$cli" add "$scratch/cat.vlm" -r "$tree" && "$cli" check "$scratch/cat.vlm" -r --by FC "$tree"
}
fill() { cp "$scratch/plain.vlm" "$scratch/fill.vlm" && "$cli" fingerprint "$scratch/fill.vlm"; }
"$cli" add "$scratch/plain.vlm" -r "$tree" > /dev/null
"$cli" add "$scratch/fp.vlm" -r --fingerprints "$tree" > /dev/null

# Warm everything once.
xxh_all > /dev/null; read_only > /dev/null; jdupes -r "$tree" > /dev/null 2>&1 || true

declare -A t
for ((i = 1; i <= pairs; i++)); do
  t[jdq]+="$(timed jdupes -r "$tree") "
  t[one]+="$(timed read_only) "
  t[xsame]+="$(timed xxh_same) "
  t[addc]+="$(timed add_check) "
  t[xall]+="$(timed xxh_all) "
  t[fill]+="$(timed fill) "
  t[jdnew]+="$(timed jdupes -r "$tree" "$new") "
  mv "$tree" "$tree.away"
  t[new]+="$(timed "$cli" check "$scratch/fp.vlm" --by FC -r "$new") "
  mv "$tree.away" "$tree"
done
m() { tr ' ' '\n' <<< "${t[$1]}" | grep . | median; }
printf 'one-shot check --within %.3f s   jdupes -r %.3f s (ratio %.2f)   xxhsum -P2 (same-size files) %.3f s\n' "$(m one)" "$(m jdq)" "$(echo "$(m one) / $(m jdq)" | bc -l)" "$(m xsame)"
printf 'add, then check    %.3f s   (one-shot form %.3f s, ratio %.2f)\n' "$(m addc)" "$(m one)" "$(echo "$(m addc) / $(m one)" | bc -l)"
printf '500 new, unplugged %.3f s   jdupes -r TREE NEW %.3f s (%.1fx)\n' "$(m new)" "$(m jdnew)" "$(echo "$(m jdnew) / $(m new)" | bc -l)"
printf 'fingerprint        %.3f s   xxhsum -P2 (all files) %.3f s (ratio %.2f)\n' "$(m fill)" "$(m xall)" "$(echo "$(m fill) / $(m xall)" | bc -l)"
echo "new files found in the unplugged catalog: $("$cli" check "$scratch/fp.vlm" --by FC -r "$new" | awk -F'\t' '$3 != ""' | wc -l)"
