#!/usr/bin/env bash
# Every text the programs show has a finished English translation: lupdate
# reads the sources into a copy of translations/velmora_en.ts (with the options
# the build gives it), and every message of the copy must have a finished,
# non-empty translation. A text added or changed in the sources without its
# translation shows up as a new, unfinished entry and fails the test, naming it.
# Usage: translations_test.sh LUPDATE SOURCE_ROOT
set -u
lupdate=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/translations/velmora_en.ts" "$work/velmora_en.ts"
if ! (cd "$root" && "$lupdate" -locations none -no-obsolete \
        -tr-function-alias QT_TRANSLATE_NOOP+=VLM_TRANSLATE_NOOP src -ts "$work/velmora_en.ts") \
        > "$work/lupdate.log" 2>&1; then
  cat "$work/lupdate.log"
  echo "FAIL lupdate"
  exit 1
fi
# lupdate's complaints (a tr() it cannot place, say) are failures too.
if grep -iE 'warning|error' "$work/lupdate.log"; then
  echo "FAIL lupdate warned"
  exit 1
fi
python3 - "$work/velmora_en.ts" <<'PY'
import sys
import xml.etree.ElementTree as ET

bad = []
messages = 0
for context in ET.parse(sys.argv[1]).getroot().iter("context"):
    name = context.findtext("name", "")
    for message in context.iter("message"):
        messages += 1
        source = message.findtext("source", "")
        translation = message.find("translation")
        if translation is None:
            bad.append((name, source, "no translation"))
        elif translation.get("type"):
            bad.append((name, source, translation.get("type")))
        elif not (translation.text or "").strip():
            bad.append((name, source, "empty translation"))
for name, source, why in bad:
    print("FAIL %s: %r: %s" % (name, source, why))
if messages == 0:
    print("FAIL no message found in the sources")
    sys.exit(1)
if bad:
    print("Translate them in translations/velmora_en.ts (README, Languages).")
    sys.exit(1)
print("%d messages, all translated" % messages)
PY
