#!/usr/bin/env bash
# Without a display the program says so in one line and ends with a failure
# status, instead of Qt's plug-in diagnostics. The switches that show no window
# (help, version, desktop registration, and those Linux has no use for) answer
# all the same.
set -u
velmora=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# run NAME EXPECTED_STATUS ARGS...: runs the program without a display, its
# output in $dir/out and $dir/err.
run() {
    local name=$1 expected=$2
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$dir/data" \
        "$velmora" "$@" >"$dir/out" 2>"$dir/err"
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: $name: exit status $status, expected $expected"
        cat "$dir/out" "$dir/err"
        failures=$((failures + 1))
        return 1
    fi
    return 0
}

# expect_line NAME FILE PATTERN: FILE holds exactly one line, matching PATTERN.
expect_line() {
    if [ "$(wc -l <"$2")" -ne 1 ] || ! grep -q -- "$3" "$2"; then
        echo "FAIL: $1: expected one line matching '$3' in $(basename "$2"), got:"
        cat "$2"
        failures=$((failures + 1))
    fi
}

run "no argument" 2 && expect_line "no argument" "$dir/err" 'display'
# A path, even one spelled like a switch after "--", needs the window.
run "-- /p" 2 -- /p && expect_line "-- /p" "$dir/err" 'display'

run "--version" 0 --version && expect_line "--version" "$dir/out" '^velmora 1\.1\.1$'
if run "--help" 0 --help; then
    grep -q '^Usage: velmora \[CATALOG\]$' "$dir/out" || { echo "FAIL: --help: no usage line"; failures=$((failures + 1)); }
    [ -s "$dir/err" ] && { echo "FAIL: --help wrote to standard error"; failures=$((failures + 1)); }
fi
for switch in /p -P /pt /dde -Automation /Embedding; do
    if run "$switch" 2 "$switch" cat.vlm; then
        expect_line "$switch" "$dir/err" "^velmora: $switch: .* not available on Linux$"
        [ -s "$dir/out" ] && { echo "FAIL: $switch wrote to standard output"; failures=$((failures + 1)); }
    fi
done

files="applications/io.github.velmora.Velmora.desktop mime/packages/velmora.xml"
for size in 16 24 32 48 64 128 256; do
    files="$files icons/hicolor/${size}x$size/apps/velmora.png"
    files="$files icons/hicolor/${size}x$size/mimetypes/application-x-velmora.png"
done
files="$files icons/hicolor/scalable/apps/velmora.svg"
files="$files icons/hicolor/scalable/mimetypes/application-x-velmora.svg"
if run "-Register" 0 -Register; then
    expect_line "-Register" "$dir/out" "under $dir/data\$"
    for f in $files; do
        [ -s "$dir/data/$f" ] || { echo "FAIL: -Register did not write $f"; failures=$((failures + 1)); }
    done
    grep -qx "Exec=$(readlink -f "$velmora") -- %f" "$dir/data/applications/io.github.velmora.Velmora.desktop" ||
        { echo "FAIL: the entry does not start this program"; failures=$((failures + 1)); }
fi
if run "/Unregister" 0 /Unregister; then
    expect_line "/Unregister" "$dir/out" "from $dir/data\$"
    for f in $files; do
        [ -e "$dir/data/$f" ] && { echo "FAIL: /Unregister left $f"; failures=$((failures + 1)); }
    done
fi

# The program itself in a folder the desktop could not start it from (a "%" in
# the path, or bytes that are no UTF-8 text) registers nothing: one line on
# standard error, status 1.
for folder in '100%' $'no-utf8-\xff'; do
    mkdir "$dir/$folder" && cp "$velmora" "$dir/$folder/velmora"
    rm -rf "$dir/data"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$dir/data" \
        "$dir/$folder/velmora" -Register >"$dir/out" 2>"$dir/err"
    status=$?
    if [ "$status" -ne 1 ] || [ -s "$dir/out" ] || [ -e "$dir/data" ]; then
        echo "FAIL: -Register from $folder: status $status, expected 1 and nothing written"
        cat "$dir/out" "$dir/err"
        failures=$((failures + 1))
    fi
    expect_line "-Register from $folder" "$dir/err" '^velmora: -Register: このプログラムのパス '
    grep -qaF -- " $dir/$folder/velmora " "$dir/err" ||
        { echo "FAIL: -Register from $folder does not name the program"; failures=$((failures + 1)); }
done
# The same refusal in English under an English locale.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES -u LANGUAGE \
    LANG=en_US.UTF-8 XDG_DATA_HOME="$dir/data" "$dir/100%/velmora" -Register >"$dir/out" 2>"$dir/err"
expect_line "-Register in English" "$dir/err" \
    '^velmora: -Register: The path of this program, .* holds a "%", so the desktop cannot start it'

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "ok: no display, the switches answered"
