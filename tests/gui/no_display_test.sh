#!/usr/bin/env bash
# Without a display the program says so in one line and ends with a failure
# status, instead of Qt's plug-in diagnostics.
set -u
velmora=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$velmora" >/dev/null 2>"$err"
status=$?
if [ "$status" -eq 0 ]; then
    echo "FAIL: exit status 0 without a display"
    exit 1
fi
lines=$(wc -l <"$err")
if [ "$lines" -ne 1 ] || ! grep -q 'display' "$err"; then
    echo "FAIL: expected one line about the display, got:"
    cat "$err"
    exit 1
fi
echo "ok: status $status: $(cat "$err")"
