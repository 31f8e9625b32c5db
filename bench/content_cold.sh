#!/usr/bin/env bash
# Content checks of a large tree with nothing in the page cache: before each
# run the cache is dropped (needs root; run it under the build lock, with
# nothing else reading the disk). Prints the median seconds of each form:
#   jdupes     jdupes -r TREE
#   rmlint     rmlint TREE (when installed), against add, then check
#   one-shot   velmora-cli check EMPTY -r --within --by FC TREE (the copies
#              inside the tree, as jdupes gives them)
#   add+check  velmora-cli add CAT -r TREE, then check CAT -r --by FC TREE
#              (the cache is dropped once, before the add)
# Usage: content_cold.sh TREE [ROUNDS]   (VELMORA_CLI: another velmora-cli)
set -eu
tree=$(cd "$1" && pwd)
rounds=${2:-3}
cli=${VELMORA_CLI:-$(cd "$(dirname "$0")/.." && pwd)/build/src/velmora-cli}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[ -w /proc/sys/vm/drop_caches ] || { echo "content_cold.sh: cannot drop the page cache (not root)" >&2; exit 1; }

drop() { sync; echo 3 > /proc/sys/vm/drop_caches; }
source "$(dirname "$0")/pairs.sh"  # timed, median
cold() {  # cold CMD...: the seconds CMD took from a dropped cache
  drop
  timed "$@"
}
: | "$cli" make "$scratch/empty.vlm"
read_only() { "$cli" check "$scratch/empty.vlm" -r --within --by FC "$tree"; }
add_check() {
  rm -f "$scratch/cat.vlm"
  "$cli" add "$scratch/cat.vlm" -r "$tree" && "$cli" check "$scratch/cat.vlm" -r --by FC "$tree"
}
rmlint_run() { (cd "$scratch" && rmlint -o summary:/dev/null -o json:/dev/null "$tree"); }

declare -A t
for ((i = 1; i <= rounds; i++)); do
  t[jd]+="$(cold jdupes -r "$tree") "
  t[one]+="$(cold read_only) "
  t[addc]+="$(cold add_check) "
  if command -v rmlint > /dev/null; then t[rm]+="$(cold rmlint_run) "; fi
done
m() { tr ' ' '\n' <<< "${t[$1]:-}" | grep . | median; }
printf 'cold one-shot check --within  %.2f s   jdupes -r %.2f s\n' "$(m one)" "$(m jd)"
printf 'cold add, then check %.2f s' "$(m addc)"
if [ -n "${t[rm]:-}" ]; then printf '   rmlint %.2f s' "$(m rm)"; else printf '   (rmlint not installed)'; fi
printf '\n'
