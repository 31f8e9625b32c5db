#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each for SECONDS (default
# 60), one after another, on a copy of its seed corpus in fuzz/corpus/ (the
# copy grows, the committed corpus does not). Stops with a non-zero status at
# the first finding; the input that found it is kept in build-fuzz/findings/.
#
#   bash scripts/fuzz.sh [SECONDS]
#
# VELMORA_FUZZ_ROUND_TRIP=0 lets fuzz_catalog go on past catalogs that do not
# save back to their own bytes or records (see fuzz/fuzz_catalog.cpp). When
# several builds share the machine, VELMORA_BUILD_LOCK names a lock file the
# build waits for.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/setup.sh

lock=()
if [ -n "${VELMORA_BUILD_LOCK:-}" ]; then lock=(flock "$VELMORA_BUILD_LOCK"); fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON -DVELMORA_GUI=OFF -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
"${lock[@]}" cmake --build build-fuzz -j"$(nproc)" --target fuzz_catalog fuzz_settings fuzz_tsv

# fuzz_settings writes its file under $TMPDIR: a folder of this run, in memory
# when /dev/shm is there, removed at the end.
scratch_base=/dev/shm
if [ ! -w "$scratch_base" ]; then scratch_base="${TMPDIR:-/tmp}"; fi
scratch="$(mktemp -d "$scratch_base/velmora-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

export UBSAN_OPTIONS=print_stacktrace=1
# The longest input of each: a catalog of a few dozen records, a settings file
# of a few sections, a few dozen record lines.
for spec in catalog:4096 settings:2048 tsv:2048; do
  name="${spec%%:*}"
  max_len="${spec#*:}"
  corpus="build-fuzz/corpus/$name"
  findings="build-fuzz/findings/$name"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$findings"
  cp fuzz/corpus/"$name"/* "$corpus"/
  echo "== fuzz_$name for $seconds s"
  TMPDIR="$scratch" "build-fuzz/fuzz/fuzz_$name" "$corpus" -max_total_time="$seconds" \
    -max_len="$max_len" -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/"
done
