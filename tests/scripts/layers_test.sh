#!/usr/bin/env bash
# The rooms of the source tree include only rooms below them. Each line of the
# order names a room and, after the colon, the rooms it may include besides
# itself. An include of any other room of the tree is reported.
# Usage: layers_test.sh SOURCE-FOLDER
set -u
src=$1
declare -A may=(
  [core/texts]=""
  [core/io]=""
  [core/format]="core/io core/texts"
  [core/drives]="core/format core/io core/texts"
  [core/capture]="core/format core/io core/texts"
  [core/prints]="core/drives core/capture core/format core/io core/texts media/picture"
  [core/document]="core/drives core/capture core/format core/io core/texts"
  [core/settings]="core/io core/texts"
  [core/matching]="core/settings core/document core/prints core/drives core/capture core/format core/io core/texts media/picture"
  [core/commands]="core/matching core/settings core/document core/prints core/drives core/capture core/format core/io core/texts media/picture"
  [media/picture]=""
  [export]="core/format core/capture core/io core/texts"
)
# Where an include's first word is found: "format/X.h" is looked up as a room
# of the core, "picture/X.h" as media/picture, "export/X.h" as export.
roomOf() {
  case "$1" in
    picture) echo media/picture ;;
    export) echo export ;;
    texts | io | format | drives | capture | prints | document | settings | matching | commands) echo "core/$1" ;;
    *) echo "" ;;
  esac
}
bad=0 seen=0
for room in "${!may[@]}"; do
  [ -d "$src/$room" ] || { echo "FAIL no room $src/$room"; bad=$((bad + 1)); continue; }
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(printf '%s' "$line" | sed -n 's/.*#include "\([^/"]*\)\/.*/\1/p')
    [ -n "$inc" ] || continue
    target=$(roomOf "$inc")
    [ -n "$target" ] || continue
    seen=$((seen + 1))
    if [ "$target" != "$room" ] && [[ " ${may[$room]} " != *" $target "* ]]; then
      echo "FAIL $file includes $target, which $room may not"
      bad=$((bad + 1))
    fi
  done < <(grep -rn '#include "' "$src/$room")
done
# Nothing below the programs includes a program's folder (the desktop's or the CLI's).
if grep -rln '#include "\(app\|listview\|intake\|shared\|res\|cli\)/' "$src/core" "$src/media" "$src/export"; then
  echo "FAIL a library includes a program's folder"
  bad=$((bad + 1))
fi
# An empty tree would pass every room: the check must have looked at includes.
[ "$seen" -gt 50 ] || { echo "FAIL only $seen includes looked at"; bad=$((bad + 1)); }
if [ "$bad" -eq 0 ]; then echo "layers: $seen includes, each within its room's reach"; fi
[ "$bad" -eq 0 ]
