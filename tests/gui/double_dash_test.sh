#!/usr/bin/env bash
# After "--" every word is a catalog, also one that Qt would take as an option
# of its own: `velmora -- -reverse` opens the catalog "-reverse". Runs on an X
# display and reads the title of the window from the X server.
# Usage: double_dash_test.sh XVFB VELMORA VELMORA_CLI
#
# The X server is the test's own: Xvfb picks a free display itself and says
# which (-displayfd), does not reset when its last client leaves (-noreset:
# each case's program and each look at the windows is such a client), and is
# stopped and waited for at the end. (Under xvfb-run a case now and then
# could not reach the server on a loaded machine.)
set -u
xvfb=$1
velmora=$2
cli=$3
dir=$(mktemp -d)
pid=
server=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
failures=0
export XDG_CONFIG_HOME=$dir/config XDG_STATE_HOME=$dir/state XDG_DATA_HOME=$dir/data
cd "$dir" || exit 1

"$xvfb" -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$dir/display" 2>"$dir/server.log" &
server=$!
for _ in $(seq 300); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
number=$(head -n 1 "$dir/display" 2>/dev/null)
if [ -z "$number" ]; then
    echo "FAIL: Xvfb did not start"
    cat "$dir/server.log"
    exit 1
fi
export DISPLAY=":$number"
echo x >record.txt

# The title of the program's main window once it shows one; empty when none
# comes within a minute (a bound against a hang, not a measure of speed).
window_title() {
    local title
    for _ in $(seq 600); do
        title=$(xwininfo -root -tree 2>/dev/null | grep -o '"[^"]* - Velmora"' | head -n 1)
        if [ -n "$title" ]; then
            echo "${title//\"/}"
            return
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            return
        fi
        sleep 0.1
    done
}

# Each line: the catalog, and what may follow it (Qt would take "-style X").
while read -r word rest; do
    "$cli" add "./$word" record.txt </dev/null >/dev/null || { echo "FAIL: cannot make $word"; exit 1; }
    # shellcheck disable=SC2086 # the rest is words
    "$velmora" -- "$word" $rest </dev/null >"$dir/out" 2>&1 &
    pid=$!
    title=$(window_title)
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    if [ "$title" != "$word - Velmora" ]; then
        echo "FAIL: velmora -- $word shows \"$title\", expected \"$word - Velmora\""
        cat "$dir/out"
        failures=$((failures + 1))
    fi
done <<'CASES'
-reverse
-style Fusion
--reverse
CASES

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "ok: the words after -- are catalogs"
