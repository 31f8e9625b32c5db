#!/usr/bin/env bash
# Copies inside one tree, Velmora against jdupes, the one-shot comparison that
# answers the same question: `velmora-cli check EMPTY -r --within --by FC TREE`
# (every file new, each matched against the files before it) and `jdupes -r TREE`.
# Usage: within_jdupes.sh TREE [PAIRS]
# TREE must hold no empty files, hard links, links or hidden names (jdupes
# leaves out empty files and links and keeps hard links apart by default;
# Velmora skips hidden folders). The script first checks that both give the
# same groups of copies, then times them in pairs, warm cache, and prints the
# median of the pairwise ratios (Velmora / jdupes). Needs jdupes and python3.
# Run it with nothing else on the machine. VELMORA_CLI names another build.
set -eu
tree=$(cd "$1" && pwd)
pairs=${2:-15}
cli=${VELMORA_CLI:-$(cd "$(dirname "$0")/.." && pwd)/build/src/velmora-cli}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/pairs.sh"  # timed, run_pairs

: | "$cli" make "$scratch/empty.vlm"
"$cli" capture -r "$tree" > "$scratch/records.tsv"
"$cli" check "$scratch/empty.vlm" -r --within --by FC "$tree" > "$scratch/velmora.out"
jdupes -r "$tree" > "$scratch/jdupes.out" || true
python3 - "$scratch" <<'PY'
import sys
d = sys.argv[1]
def lines(name):
    return open(f"{d}/{name}", encoding="utf-8", errors="surrogateescape").read().split("\n")
# The new files are numbered in path order, as capture -r lists them.
paths = [l.split("\t")[1] for l in lines("records.tsv") if l]
first = {}
for l in lines("velmora.out"):
    if not l:
        continue
    f = l.split("\t")
    n = int(f[0])
    for m in filter(None, f[3].split(",")):
        first[n] = first.get(int(m), int(m))
        break
groups = {}
for n, f in first.items():
    groups.setdefault(f, {paths[f - 1]}).add(paths[n - 1])
velmora = {frozenset(g) for g in groups.values()}
jdupes, cur = set(), []
for l in lines("jdupes.out") + [""]:
    if l:
        cur.append(l)
    elif cur:
        jdupes.add(frozenset(cur))
        cur = []
print(f"groups: velmora {len(velmora)} ({sum(map(len, velmora))} files), "
      f"jdupes {len(jdupes)} ({sum(map(len, jdupes))} files), "
      f"{'the same' if velmora == jdupes else 'DIFFERENT'}")
sys.exit(0 if velmora == jdupes else 1)
PY
yardstick() { timed jdupes -r "$tree"; }
velmora() { timed "$cli" check "$scratch/empty.vlm" -r --within --by FC "$tree"; }
run_pairs "$pairs"
