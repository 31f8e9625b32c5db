#!/usr/bin/env bash
# What the desktop learns of Velmora, from each of the three ways it gets it
# (the Debian package, `cmake --install` and `velmora -Register`): the desktop
# entry and the AppStream metadata pass the freedesktop validators, the .vlm
# type is named in English and Japanese, the icons are there at every size the
# desktops ask for and scalable, and the package holds its copyright file (the
# MIT terms of LICENSE) and its changelog, both of this version.
# Usage: desktop_files_test.sh SOURCE_DIR BUILD_DIR VELMORA VELMORA_CLI MIME_DESCRIPTION VERSION CPACK
set -u
src=$1 build=$2 velmora=$3 cli=$4 describe=$5 version=$6 cpack=$7
res=$src/src/gui/res
id=io.github.velmora.Velmora
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for tool in desktop-file-validate appstreamcli update-mime-database gio file dpkg-deb; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing: scripts/setup.sh installs it"
done
[ "$failures" -eq 0 ] || exit 1

# The validators. appstreamcli fails on errors and warnings; --no-net leaves
# the screenshot and the addresses unfetched.
if ! desktop-file-validate "$res/$id.desktop" >"$dir/out" 2>&1 || [ -s "$dir/out" ]; then
    fail "desktop-file-validate:"
    cat "$dir/out"
fi
appstreamcli validate --no-net "$res/$id.metainfo.xml" >"$dir/out" 2>&1 ||
    { fail "appstreamcli validate:"; cat "$dir/out"; }

# The metadata names this version, the entry and the type the package holds.
grep -q "<release version=\"$version\" " "$res/$id.metainfo.xml" ||
    fail "the metainfo has no release $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$res/$id.metainfo.xml" ||
    fail "the metainfo does not launch $id.desktop"
grep -q '<mediatype>application/x-velmora</mediatype>' "$res/$id.metainfo.xml" ||
    fail "the metainfo does not provide application/x-velmora"
grep -q '<project_license>MIT</project_license>' "$res/$id.metainfo.xml" ||
    fail "the metainfo does not name the MIT license"
# Each screenshot is in the repository, at the place its address names and of
# the size it is said to have.
grep -o '<image type="source" width="[0-9]*" height="[0-9]*">[^<]*' "$res/$id.metainfo.xml" |
    sed 's/.*width="\([0-9]*\)" height="\([0-9]*\)">.*\/main\//\1 \2 /' >"$dir/shots"
[ -s "$dir/shots" ] || fail "the metainfo has no screenshot of this repository"
while read -r width height path; do
    file -b "$src/$path" 2>/dev/null | grep -q "^PNG image data, $width x $height," ||
        fail "screenshot $path is no $width x $height PNG: $(file -b "$src/$path" 2>&1)"
done <"$dir/shots"
grep -qx 'Copyright (c) [0-9]* The Velmora authors' "$src/LICENSE" ||
    fail "LICENSE does not name the Velmora authors"
[ "$(head -n 1 "$src/packaging/changelog")" = "velmora ($version) unstable; urgency=medium" ] ||
    fail "the changelog's first entry is not $version: $(head -n 1 "$src/packaging/changelog")"

# The icon files below a theme folder ($1): every size as a PNG of that size,
# and scalable as the SVG drawn for it.
check_icons() {
    local theme=$1 from=$2 name kind size png
    for name in apps/velmora mimetypes/application-x-velmora; do
        kind=${name%%/*}
        for size in 16 24 32 48 64 128 256; do
            png=$theme/${size}x${size}/$name.png
            file -b "$png" 2>/dev/null | grep -q "^PNG image data, $size x $size," ||
                fail "$from: ${png#"$theme/"} is no $size pixel PNG: $(file -b "$png" 2>&1)"
        done
        cmp -s "$theme/scalable/$name.svg" "$res/icons/${name#"$kind/"}.svg" ||
            fail "$from: scalable/$name.svg is not the SVG"
    done
}

# The copyright file (Debian's format) and the changelog of a documentation
# folder ($1).
check_doc() {
    local doc=$1 from=$2
    head -n 1 "$doc/copyright" 2>/dev/null |
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$from: the copyright file is not in Debian's format"
    grep -qx 'License: MIT' "$doc/copyright" 2>/dev/null ||
        fail "$from: the copyright file does not name the MIT license"
    # The terms, each line as LICENSE has it after its copyright line.
    awk 'BEGIN { RS = "" } /^License: MIT\n/ { print }' "$doc/copyright" 2>/dev/null |
        sed '1d;s/^ //;s/^\.$//' >"$dir/terms"
    sed '1,/^Copyright /d' "$src/LICENSE" | sed '1{/^$/d}' >"$dir/license"
    cmp -s "$dir/terms" "$dir/license" ||
        { fail "$from: the copyright file's MIT terms are not LICENSE's"; diff "$dir/license" "$dir/terms"; }
    gzip -dc "$doc/changelog.gz" 2>/dev/null | cmp -s - "$src/packaging/changelog" ||
        fail "$from: changelog.gz is not the changelog"
}

# cmake --install
DESTDIR=$dir/root cmake --install "$build" --prefix /usr >"$dir/out" 2>&1 ||
    { fail "cmake --install:"; cat "$dir/out"; }
share=$dir/root/usr/share
for f in applications/$id.desktop metainfo/$id.metainfo.xml mime/packages/velmora.xml; do
    [ -s "$share/$f" ] || fail "cmake --install: no $f"
done
[ -e "$share/applications/velmora.desktop" ] && fail "cmake --install: the entry's former name"
check_icons "$share/icons/hicolor" "cmake --install"
check_doc "$share/doc/velmora" "cmake --install"

# The package
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$dir/pkg" >"$dir/out" 2>&1 ||
    { fail "cpack:"; cat "$dir/out"; }
deb=$dir/pkg/velmora_${version}_$(dpkg --print-architecture).deb
dpkg-deb -x "$deb" "$dir/deb" 2>/dev/null || fail "no package $deb"
check_icons "$dir/deb/usr/share/icons/hicolor" ".deb"
check_doc "$dir/deb/usr/share/doc/velmora" ".deb"
cmp -s "$dir/deb/usr/share/metainfo/$id.metainfo.xml" "$res/$id.metainfo.xml" ||
    fail ".deb: no metainfo"
maintainer=$(dpkg-deb -f "$deb" Maintainer 2>/dev/null)
case "$maintainer" in
    *'<'*@*.*'>') case "$maintainer" in *@localhost*) fail ".deb: maintainer $maintainer" ;; esac ;;
    *) fail ".deb: maintainer '$maintainer'" ;;
esac
# Debian's extended description: lines of at most 80 columns.
dpkg-deb -f "$deb" Description | awk 'length > 80 { bad = 1 } END { exit bad }' ||
    fail ".deb: a description line longer than 80 columns"

# velmora -Register, as a user would run it: the same files, and the file
# manager names a catalog's type in the user's language and shows its icon.
reg=$dir/user
register() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$reg" "$velmora" "$@" \
        >"$dir/out" 2>&1 || { fail "velmora $*:"; cat "$dir/out"; }
}
mkdir -p "$reg/applications"
printf '[Desktop Entry]\nType=Application\nName=old\nExec=velmora\n' >"$reg/applications/velmora.desktop"
register -Register
[ -e "$reg/applications/velmora.desktop" ] && fail "-Register left the entry's former name"
if ! desktop-file-validate "$reg/applications/$id.desktop" >"$dir/out" 2>&1 || [ -s "$dir/out" ]; then
    fail "desktop-file-validate of the entry -Register wrote:"
    cat "$dir/out"
fi
cmp -s "$reg/mime/packages/velmora.xml" "$res/velmora-mime.xml" || fail "-Register: the MIME type"
check_icons "$reg/icons/hicolor" "-Register"
(cd "$share/icons/hicolor" && find . -type f | sort) >"$dir/installed"
(cd "$reg/icons/hicolor" && find . -type f | sort) >"$dir/registered"
cmp -s "$dir/installed" "$dir/registered" ||
    { fail "-Register and cmake --install give other icons"; diff "$dir/installed" "$dir/registered"; }
while read -r f; do
    cmp -s "$share/icons/hicolor/$f" "$reg/icons/hicolor/$f" || fail "-Register: $f differs"
done <"$dir/installed"

mkdir "$dir/photos"
printf 'a picture\n' >"$dir/photos/a.jpg"
"$cli" add "$dir/photos 2019.vlm" "$dir/photos" >"$dir/out" 2>&1 ||
    { fail "velmora-cli add:"; cat "$dir/out"; }
# language variables -> what GIO names the type
while IFS='|' read -r vars expected; do
    # shellcheck disable=SC2086  # the variables are words
    got=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG $vars XDG_DATA_HOME="$reg" \
        XDG_DATA_DIRS="$dir/none" "$describe" "$dir/photos 2019.vlm" 2>&1)
    [ "$got" = "application/x-velmora	$expected" ] ||
        fail "with $vars the type is '$got', expected '$expected'"
done <<'TABLE'
LANG=C.UTF-8|Velmora catalog
LANG=en_US.UTF-8|Velmora catalog
LANG=ja_JP.UTF-8|Velmora カタログ
LC_ALL=ja_JP.UTF-8|Velmora カタログ
TABLE
icons=$(XDG_DATA_HOME="$reg" gio info -a standard::icon "$dir/photos 2019.vlm" 2>&1)
case "$icons" in
    *"standard::icon: application-x-velmora, x-office-document,"*) ;;
    *) fail "gio info shows the icons: $icons" ;;
esac

register -Unregister
left=$(cd "$reg" && find . -type f ! -path './mime/*' ! -name '*.cache' | sort)
[ -z "$left" ] || fail "-Unregister left $left"
[ -e "$reg/mime/packages/velmora.xml" ] && fail "-Unregister left the MIME type"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "ok: the desktop files validate and are installed, packaged and registered alike"
