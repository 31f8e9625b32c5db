# Sourced by the benchmark scripts.

# timed CMD...: the seconds CMD took, the whole process, its output discarded.
# The shell's own clock: no process is started to read it, which would count
# a few milliseconds into every small figure.
timed() {
  local start=$EPOCHREALTIME
  "$@" > /dev/null 2>&1 || true
  local end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# run_pairs N runs `yardstick` and `velmora`
# (functions of the caller, each printing its seconds) once to warm the
# cache, then N times in pairs, printing each pair and the median of the
# pairwise ratios.
run_pairs() {
  local pairs=$1 y v r i
  local ratios=()
  yardstick > /dev/null
  velmora > /dev/null
  for ((i = 1; i <= pairs; i++)); do
    y=$(yardstick)
    v=$(velmora)
    r=$(echo "$v / $y" | bc -l)
    ratios+=("$r")
    printf 'pair %2d: yardstick %.4f s, velmora %.4f s, ratio %.3f\n' "$i" "$y" "$v" "$r"
  done
  printf '%s\n' "${ratios[@]}" | sort -g |
    awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2;
                              printf "median ratio %.3f of %d pairs (min %.3f, max %.3f)\n", m, NR, a[1], a[NR] }'
}
