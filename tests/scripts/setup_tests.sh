#!/usr/bin/env bash
# scripts/setup.sh against stand-ins for dpkg-query, apt-get, sudo and sleep:
# it installs only what is missing, and waits for a package manager run that
# holds a lock instead of failing, but no longer than it should.
# Usage: setup_tests.sh PATH/TO/setup.sh
set -u
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Installed unless named in $MISSING.
cat > "$work/bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
for p in $MISSING; do [ "$p" = "${!#}" ] && exit 1; done
echo 'install ok installed'
SH
# Logs each call. $LISTS_BUSY calls of update find the package lists locked by
# another run; install without a dpkg lock timeout finds the dpkg lock taken
# (apt-get itself waits for that one only when told to); $BROKEN fails it all.
cat > "$work/bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "$*" >> "$CALLS"
if [ -n "${BROKEN:-}" ]; then echo 'E: Unable to locate package x' >&2; exit 100; fi
case " $* " in
  *" update "*)
    n=$(grep -c ' update ' "$CALLS")
    if [ "$n" -le "$LISTS_BUSY" ]; then
      echo 'E: Could not get lock /var/lib/apt/lists/lock. It is held by process 7 (apt-get)' >&2
      exit 100
    fi ;;
  *" install "*)
    case " $* " in
      *" -o DPkg::Lock::Timeout="[1-9]*) ;;
      *) echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 7 (apt-get)' >&2
         exit 100 ;;
    esac ;;
esac
exit 0
SH
printf '#!/usr/bin/env bash\nexec "$@"\n' > "$work/bin/sudo"
printf '#!/usr/bin/env bash\nexit 0\n' > "$work/bin/sleep"
chmod +x "$work/bin/"*

# run NAME MISSING LISTS_BUSY [BROKEN]: runs setup.sh, sets $status and $calls.
run() {
  : > "$work/calls"
  CALLS="$work/calls" MISSING=$2 LISTS_BUSY=$3 BROKEN=${4:-} PATH="$work/bin:$PATH" \
    bash "$setup" > "$work/out" 2>&1
  status=$?
  calls=$(cat "$work/calls")
}

run "all there" "" 0
[ "$status" = 0 ] || fail "all there: status $status"
[ -z "$calls" ] || fail "all there: apt-get was run: $calls"

run "locks held a while" "cmake xxhash" 3
[ "$status" = 0 ] || fail "locks held: status $status: $(cat "$work/out")"
expected="-o DPkg::Lock::Timeout=300 update -qq
-o DPkg::Lock::Timeout=300 update -qq
-o DPkg::Lock::Timeout=300 update -qq
-o DPkg::Lock::Timeout=300 update -qq
-o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends cmake xxhash"
[ "$calls" = "$expected" ] || fail "locks held: calls were
$calls"

run "lists never free" "cmake" 1000
[ "$status" != 0 ] || fail "lists never free: status 0"
[ "$(grep -c ' update ' <<< "$calls")" = 60 ] || fail "lists never free: $(wc -l <<< "$calls") calls"
grep -q 'Could not get lock' "$work/out" || fail "lists never free: the error was not shown"

run "other error" "cmake" 0 yes
[ "$status" != 0 ] || fail "other error: status 0"
[ "$(wc -l <<< "$calls")" = 1 ] || fail "other error: tried again: $calls"
grep -q 'Unable to locate package' "$work/out" || fail "other error: the error was not shown"

[ "$failures" = 0 ] && echo "setup.sh: all cases pass"
exit "$failures"
