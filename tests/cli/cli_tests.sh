#!/usr/bin/env bash
# End-to-end checks of velmora-cli on a real folder tree.
# Usage: cli_tests.sh PATH-TO-velmora-cli
set -u
cli=$1
# The tool speaks the locale's language (English, or else Japanese): these
# checks expect the Japanese texts, whatever the locale of the run; the
# checks of the languages below set their own.
export LC_ALL=C.UTF-8
unset LANGUAGE LC_MESSAGES
data=$(cd "$(dirname "$0")/../media/data" && pwd)  # small pictures
hostile="$(cd "$(dirname "$0")/../scripts" && pwd)/hostile_pictures.py"  # costly ones
work=$(mktemp -d)
trap 'umount "$work/m1" "$work/m2" 2> /dev/null; rm -rf "$work"' EXIT
cd "$work"
# Thumbnails of recorded pictures go to a cache of the test's own.
export XDG_CACHE_HOME="$work/cache"
passed=0 failed=0

check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}

mkdir -p photos/sub photos/.cache
head -c 100 /dev/zero > photos/a.jpg
head -c 50 /dev/zero > photos/sub/b.jpg
head -c 1000 /dev/zero > photos/.cache/c.bin
printf 'hello' > "$work/表.txt"
printf 'x' > "$work/A.TXT"
mkdir -p copy && printf 'hello' > "copy/表.txt"

# capture: one record per accepted path, refused ones on stderr, status 1.
out=$("$cli" capture "$work/photos" "$work/表.txt" "$work/none" 2>err)
check "capture status" 1 $?
check "capture lines" 2 "$(printf '%s\n' "$out" | wc -l)"
check "capture folder" "photos	$work/photos	150		フォルダ				0" "$(printf '%s\n' "$out" | head -n1)"
check "capture file fields" "表.txt|5|txt|アーカイブ|0" "$(printf '%s\n' "$out" | sed -n 2p | awk -F'\t' '{print $1"|"$3"|"$4"|"$5"|"$9}')"
# The refusal says why, in the system's words, as ls says it.
why() { "$@" 2>&1 >/dev/null | sed 's/.*: //'; }
check "capture refusal" "エラーが発生しました。	$work/none	$(why ls "$work/none")" "$(cat err)"
check "refusal reason" "No such file or directory" "$(LC_ALL=C "$cli" capture "$work/none" 2>&1 >/dev/null | cut -f3)"
"$cli" add refusals.vlm "$work/A.TXT" none 2>err >/dev/null
status=$?
check "add refusal" "1 エラーが発生しました。	none	$(why ls none)" "$status $(cat err)"
"$cli" check refusals.vlm --by FN "$work/A.TXT/inside" 2>err >/dev/null
status=$?
check "check refusal" "1 エラーが発生しました。	$work/A.TXT/inside	$(why ls "$work/A.TXT/inside")" "$status $(cat err)"
# A folder given with trailing slashes is the folder: its name, its path without them.
check "capture trailing slash" "photos	$work/photos	150" "$("$cli" capture "$work/photos//" | cut -f1-3)"
# A relative path is recorded as the full path it names from the current
# folder: a catalog opened elsewhere must not find another file under it.
check "capture relative paths" "$(printf 'photos\t%s/photos\n表.txt\t%s/表.txt\n%s\t%s' "$work" "$work" "${work##*/}" "$work")" \
  "$("$cli" capture ./photos/ "photos/sub/..//../表.txt" . | cut -f1-2)"
check "add relative path" "$work/photos/sub/b.jpg" \
  "$(cd photos && "$cli" add "$work/relative.vlm" -r sub > /dev/null && "$cli" dump "$work/relative.vlm" | cut -f2)"

# -r: a folder gives one record per regular file below it, in path order (the
# dot folder skipped, a link not followed); files are taken as before.
ln -s "$work/表.txt" photos/link.txt
out=$("$cli" capture -r "$work/photos/" "$work/A.TXT")
check "capture -r status" 0 $?
check "capture -r records" "$(printf 'a.jpg\t%s/photos/a.jpg\t100\nb.jpg\t%s/photos/sub/b.jpg\t50\nA.TXT\t%s/A.TXT\t1' "$work" "$work" "$work")" \
  "$(printf '%s\n' "$out" | cut -f1-3)"
check "capture -r fields" "a.jpg|100|jpg|アーカイブ|0" "$(printf '%s\n' "$out" | head -n1 | awk -F'\t' '{print $1"|"$3"|"$4"|"$5"|"$9}')"
check "capture --recursive" "$out" "$("$cli" capture --recursive -- "$work/photos" "$work/A.TXT")"
# check -r finds the copy inside a folder; add -r adds its files.
mkdir -p dl/inner && printf 'hello' > dl/inner/copy.txt && printf 'other' > dl/zz.txt
"$cli" add recursive.vlm "$work/表.txt" > /dev/null
check "check -r" "$(printf '1\tcopy.txt\t1\n2\tzz.txt\t')" "$("$cli" check recursive.vlm -r --by FC "$work/dl")"
check "check without -r" "$(printf '1\tdl\t')" "$("$cli" check recursive.vlm --by FC "$work/dl")"
check "add -r" "added 1, skipped 1, ticked 0" "$("$cli" add recursive.vlm -r --by FC --check --mode unique "$work/dl")"
check "add -r records" "表.txt|zz.txt" "$("$cli" dump recursive.vlm | cut -f1 | paste -sd'|')"
rm photos/link.txt

# add without --check takes everything; a missing catalog starts empty.
out=$("$cli" add cat.vlm "$work/photos" "$work/表.txt")
check "add status" 0 $?
check "add summary" "added 2, skipped 0, ticked 0" "$out"
check "dump count" 2 "$("$cli" dump cat.vlm | wc -l)"

# Writers of one catalog take turns: twenty adds at once all exit 0 and the
# catalog holds every record; none reports success for work that is lost.
mkdir -p many && for n in $(seq 1 21); do printf '%s' "$n" > many/f$n.txt; done
"$cli" add many.vlm "$work/many/f1.txt" > /dev/null
pids=()
for n in $(seq 2 21); do
  "$cli" add many.vlm "$work/many/f$n.txt" > many/out$n 2>&1 &
  pids+=($!)
done
statuses=""
for pid in "${pids[@]}"; do wait "$pid"; statuses+="$?"; done
check "twenty writers at once: statuses" "$(printf '0%.0s' $(seq 2 21))" "$statuses"
check "twenty writers at once: records" 21 "$("$cli" dump many.vlm | wc -l)"
check "twenty writers at once: every file" "$(seq 1 21 | sort)" "$("$cli" dump many.vlm | cut -f1 | sed 's/^f//; s/.txt$//' | sort)"
# A writer that still cannot have the catalog after the wait says it is busy.
if command -v flock > /dev/null; then
  cp many.vlm held.vlm
  flock held.vlm sleep 3 &
  holder=$!
  sleep 0.5
  VELMORA_LOCK_WAIT=1 "$cli" add held.vlm "$work/A.TXT" > out 2>err
  check "busy catalog status" 3 $?
  check "busy catalog message" "$work/held.vlm は他のプログラムが書き込み中です。しばらくしてから、もう一度お試しください。" "$(sed "s|^held.vlm|$work/held.vlm|" err)"
  check "busy catalog untouched" same "$(cmp -s many.vlm held.vlm && echo same)"
  check "busy catalog: no success printed" "" "$(cat out)"
  wait $holder
fi
# A save keeps the catalog's owner, group and mode.
if [ "$(id -u)" -eq 0 ]; then
  cp many.vlm owned.vlm && chown 65534:65534 owned.vlm && chmod 640 owned.vlm
  "$cli" add owned.vlm "$work/A.TXT" > /dev/null
  check "owner, group and mode kept" "65534:65534 640 22" "$(stat -c '%u:%g %a' owned.vlm) $("$cli" dump owned.vlm | wc -l)"
fi

# check: registered numbers of every match, by name and size.
out=$("$cli" check cat.vlm --by FN,FS "$work/copy/表.txt" "$work/A.TXT" "$work/photos")
check "check status" 0 $?
check "check output" "$(printf '1\t表.txt\t2\n2\tA.TXT\t\n3\tphotos\t1')" "$out"
out=$("$cli" check cat.vlm "$work/A.TXT")
check "no criterion matches all" "$(printf '1\tA.TXT\t1,2')" "$out"

# add --check --mode unique --mark: ticks the registered twin, adds the new one.
out=$("$cli" add cat.vlm --by FN --check --mode unique --mark "$work/copy/表.txt" "$work/A.TXT")
check "unique summary" "added 1, skipped 1, ticked 1" "$out"
check "unique result" "$(printf 'photos\t0\n表.txt\t1\nA.TXT\t0')" "$("$cli" dump cat.vlm | cut -f1,9)"
out=$("$cli" add cat.vlm --check --mode none --by FT "$work/A.TXT")
check "none summary" "added 0, skipped 1, ticked 0" "$out"

# make / dump round trip, escapes included; a bad line writes nothing.
printf 'a\\tb\t/x/a\\\\b\t1\t\t\t\t\t\t1\n' > in.tsv
"$cli" make made.vlm < in.tsv
check "make status" 0 $?
check "dump of make" "$(cat in.tsv)" "$("$cli" dump made.vlm)"
printf 'a\tb\n' | "$cli" make bad.vlm 2>err
check "make bad status" 2 $?
check "make bad line named" 1 "$(grep -c 'line 1' err)"
check "make bad wrote nothing" "no" "$([ -e bad.vlm ] && echo yes || echo no)"

# search: numbers of the hits in catalog order; AND by default, --or on request.
check "search name" "2" "$("$cli" search cat.vlm --name 表)"
check "search size ge" "$(printf '1\n2\n3')" "$("$cli" search cat.vlm --relation ge --size 1)"
check "search and" "" "$("$cli" search cat.vlm --name 表 --relation le --size 4)"
check "search or" "$(printf '1\n2\n3')" "$("$cli" search cat.vlm --or --name 表 --ext TXT --relation ge --size 100)"
check "search nothing asked (or)" "" "$("$cli" search cat.vlm --or)"
"$cli" search cat.vlm --size 2147483648 2>err
check "search size too large" 2 $?
check "search size message" 1 "$(grep -c '整数を入力してください。' err)"
"$cli" search cat.vlm --size -1 2>/dev/null
check "search size negative" 2 $?
"$cli" search cat.vlm --relation gt 2>/dev/null
check "search bad relation" 2 $?

# Names code page 932 cannot hold, and bytes that are no UTF-8, go through
# capture, save, load, matching, search and dump unchanged.
mkdir -p intl
for n in "café.txt" "😀.txt" "한국어.txt" "$(printf 'bad\377\200.txt')" "ｱ①纊.txt"; do
  printf 'x' > "intl/$n"
done
"$cli" add intl.vlm "$work"/intl/* > /dev/null
check "intl names kept" "$(cd intl && ls | LC_ALL=C sort)" "$("$cli" dump intl.vlm | cut -f1 | LC_ALL=C sort)"
check "intl paths kept" "$(ls -d "$work"/intl/* | LC_ALL=C sort)" "$("$cli" dump intl.vlm | cut -f2 | LC_ALL=C sort)"
check "intl match by name" "0" "$("$cli" check intl.vlm --by FN "$work"/intl/* | awk -F'\t' '$3 == ""' | wc -l)"
check "intl search" "1" "$("$cli" search intl.vlm --name 한국 | wc -l)"
"$cli" dump intl.vlm > intl.tsv && "$cli" make intl2.vlm < intl.tsv
check "intl make/dump" "$(cat intl.tsv)" "$("$cli" dump intl2.vlm)"
check "intl file round trip" "$(od -An -tx1 intl.vlm)" "$(od -An -tx1 intl2.vlm)"

# Content: a renamed copy with another date is found by FC alone; a file of the
# same size and other content is not; the fingerprints are kept in the catalog
# (behind the nine columns) and are those xxhsum -H2 gives.
mkdir -p content/old content/new
printf 'same content' > content/old/photo.jpg
printf 'other bytes!' > content/old/other.jpg
printf 'same content' > content/new/copy.jpg
touch -d 2001-01-01 content/new/copy.jpg
"$cli" add content.vlm content/old/photo.jpg content/old/other.jpg > /dev/null
check "content plain dump" "		" "$("$cli" dump --fingerprints content.vlm | cut -f10 | tr '\n' '\t')"
out=$("$cli" check content.vlm --by FC content/new/copy.jpg)
check "content check" "1	copy.jpg	1" "$out"
check "content and name" "1	copy.jpg	" "$("$cli" check content.vlm --by FC,FN content/new/copy.jpg)"
"$cli" add content.vlm --by FC --check --mode unique content/new/copy.jpg > /dev/null
check "content kept" "$(xxhsum -H2 content/old/photo.jpg | cut -d' ' -f1)" "$("$cli" dump --fingerprints content.vlm | head -n1 | cut -f10)"
check "content nine columns" "$("$cli" dump content.vlm)" "$("$cli" dump --fingerprints content.vlm | cut -f1-9)"

# Similar pictures: the coffee photo registered as PNG is found again as a
# JPEG by FI; another photo and a broken picture are not; FI with FS needs the
# sizes equal too. The picture fingerprints are kept in the catalog, the
# registered ones read during the check: the eleventh field of
# dump --fingerprints.
mkdir -p pictures/old pictures/new
cp "$data/coffee.png" pictures/old/coffee.png
cp "$data/chelsea.jpg" pictures/old/cat.jpg
cp "$data/coffee.jpg" pictures/new/kaffee.jpg
cp "$data/astronaut.jpg" pictures/new/astronaut.jpg
head -c 5000 "$data/coffee.jpg" > pictures/new/broken.jpg
"$cli" add pictures.vlm pictures/old/coffee.png pictures/old/cat.jpg > /dev/null
check "pictures plain dump" "$(printf '\t\n\t')" "$("$cli" dump --fingerprints pictures.vlm | cut -f10,11)"
check "pictures check" "$(printf '1\tkaffee.jpg\t1\n2\tastronaut.jpg\t\n3\tbroken.jpg\t')" \
  "$("$cli" check pictures.vlm --by FI pictures/new/kaffee.jpg pictures/new/astronaut.jpg pictures/new/broken.jpg)"
check "pictures and size" "1	kaffee.jpg	" "$("$cli" check pictures.vlm --by FS,FI pictures/new/kaffee.jpg)"
check "pictures add" "added 2, skipped 1, ticked 1" \
  "$("$cli" add pictures.vlm --by FI --check --mode unique --mark pictures/new/kaffee.jpg pictures/new/astronaut.jpg pictures/new/broken.jpg)"
prints=$("$cli" dump --fingerprints pictures.vlm | cut -f10,11)
check "pictures kept" "3 1" "$(grep -c $'^\t[0-9a-f]\{32\}$' <<< "$prints") $(grep -c $'^\t$' <<< "$prints")"
check "pictures broken" "$(printf '\t')" "$(tail -n1 <<< "$prints")"
check "pictures nine columns" "$("$cli" dump pictures.vlm)" "$("$cli" dump --fingerprints pictures.vlm | cut -f1-9)"
check "pictures kept found" "1	kaffee.jpg	1" "$("$cli" check pictures.vlm --by FI pictures/new/kaffee.jpg)"

# FC and FI together: the same content OR an alike picture, and every other
# code given; the same for a further catalog.
mkdir -p either/old either/new
cp "$data/coffee.png" either/old/coffee.png && printf 'abc' > either/old/notes.txt
cp "$data/coffee.jpg" either/new/kaffee.jpg && printf 'abc' > either/new/notes-copy.txt
cp "$data/chelsea.jpg" either/new/cat.jpg && cp "$data/coffee.png" either/new/coffee-copy.png
"$cli" add either.vlm either/old/coffee.png either/old/notes.txt > /dev/null
check "content or picture" "$(printf '1\tkaffee.jpg\t1\n2\tnotes-copy.txt\t2\n3\tcat.jpg\t\n4\tcoffee-copy.png\t1')" \
  "$("$cli" check either.vlm --by FC,FI either/new/kaffee.jpg either/new/notes-copy.txt either/new/cat.jpg either/new/coffee-copy.png)"
check "content or picture, and size" "$(printf '1\tkaffee.jpg\t\n2\tnotes-copy.txt\t2\n3\tcoffee-copy.png\t1')" \
  "$("$cli" check either.vlm --by FI,FS,FC either/new/kaffee.jpg either/new/notes-copy.txt either/new/coffee-copy.png)"
"$cli" make none.vlm < /dev/null
check "alike picture, further catalog" "$(printf '1\tkaffee.jpg\teither.vlm:1')" \
  "$("$cli" check none.vlm --by FI --also either.vlm either/new/kaffee.jpg)"
check "content or picture, further catalog" "$(printf '1\tkaffee.jpg\teither.vlm:1\n2\tnotes-copy.txt\teither.vlm:2\n3\tcat.jpg\t')" \
  "$("$cli" check none.vlm --by FC,FI --also either.vlm either/new/kaffee.jpg either/new/notes-copy.txt either/new/cat.jpg)"
check "content or picture, add unique" "added 1, skipped 3, ticked 0" \
  "$("$cli" add either.vlm --by FC,FI --check --mode unique either/new/kaffee.jpg either/new/notes-copy.txt either/new/cat.jpg either/new/coffee-copy.png)"

# Copies inside the drop: --within adds the numbers of the new files before
# each one that it matches; add --mode unique --within adds the first of each
# group only. Without --within and with nothing registered, no file is read.
mkdir -p drop/sub && printf 'zip!' > "drop/a (1).zip" && printf 'zip!' > drop/a.zip
printf 'text' > drop/b.txt && printf 'text' > drop/d.txt && printf 'zip!' > drop/sub/c.zip
printf 'solo!' > drop/e.txt
"$cli" make empty.vlm < /dev/null
check "check --within" "$(printf '1\ta (1).zip\t\t\n2\ta.zip\t\t1\n3\tb.txt\t\t\n4\td.txt\t\t3\n5\te.txt\t\t\n6\tc.zip\t\t1,2')" \
  "$("$cli" check empty.vlm -r --within --by FC drop)"
check "check --within, registered too" "$(printf '1\ta (1).zip\t\t\n2\ta.zip\t\t1\n3\tb.txt\t1\t\n4\td.txt\t1\t3\n5\te.txt\t\t\n6\tc.zip\t\t1,2')" \
  "$(printf 'text' > registered.txt && "$cli" add registered.vlm registered.txt > /dev/null && "$cli" check registered.vlm -r --within --by FC,FS drop)"
check "check without --within" "$(printf '1\ta (1).zip\t\n2\ta.zip\t\n3\tb.txt\t\n4\td.txt\t\n5\te.txt\t\n6\tc.zip\t')" \
  "$("$cli" check empty.vlm -r --by FC,FI drop)"
check "add --within needs --check" 2 "$("$cli" add within.vlm --within drop 2>/dev/null; echo $?)"
check "add unique --within" "added 3, skipped 3, ticked 0" \
  "$("$cli" add within.vlm -r --by FC --check --mode unique --within drop)"
check "add unique --within, added" "$(printf 'a (1).zip\nb.txt\ne.txt')" "$("$cli" dump within.vlm | cut -f1)"
check "add unique without --within" "added 6, skipped 0, ticked 0" \
  "$("$cli" add within2.vlm -r --by FC --check --mode unique drop)"
if strace -f -qq -e trace=open,openat -o /dev/null true 2>/dev/null; then
  strace -f -qq -e trace=open,openat -o opened.txt "$cli" check empty.vlm -r --by FC,FI drop > /dev/null
  check "nothing registered, nothing read" "" "$(grep -F "$work/drop/" opened.txt)"
  strace -f -qq -e trace=open,openat -o opened.txt "$cli" check empty.vlm -r --within --by FC drop > /dev/null
  check "--within reads the drop" "5" "$(grep -F "$work/drop/" opened.txt | grep -v ENOENT | grep -o '"[^"]*"' | sort -u | wc -l)"
else
  echo "SKIP nothing read: strace cannot trace here"
fi

# dump --format csv|json, read back by Python's csv and json modules, both
# decoded as strict UTF-8: every field of every record as the TSV dump has it,
# with U+FFFD for bytes that are no UTF-8 (one for a byte carried as
# U+DC80..U+DCFF), and in CSV a "'" before a text that a spreadsheet would take
# for a formula.
printf '%s\n' \
  'a,b "q".txt	/x/a,b "q".txt	1,234	txt	アーカイブ	2004/01/02 03:04:05	2005/01/02 03:04:05	2006/01/02 03:04:05	1' \
  'two\r\nlines	/x/two\r\nlines	0	\t	読み取り専用\nシステム	"	,	"",	0' \
  '日本語　ファイル.テキスト	/データ/日本語　ファイル.テキスト		テキスト	フォルダ				5' \
  '=HYPERLINK("x","click").txt	/x/+1+1.txt	1,234	-x	@a	\t=1	\r+2	=1,2	0' \
  > odd.tsv
printf 'bad\377\355\262\200.txt\t/x/bad\377\355\263\277.txt\t1\t\t\t\t\t\t0\n' >> odd.tsv
"$cli" make odd.vlm < odd.tsv
cat > readback.py <<'PY'
import csv, io, json, re, sys
cli, catalog = sys.argv[1], sys.argv[2]
import subprocess
def dump(fmt):
    return subprocess.run([cli, "dump", "--format", fmt, catalog], check=True,
                          stdout=subprocess.PIPE).stdout
def unescape(field):
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\":
            out.append({"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}[field[i + 1]])
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)
records = [[unescape(f) for f in line.split("\t")]
           for line in dump("tsv").decode("utf-8", "surrogateescape").split("\n") if line]
problems = []
raw = dump("csv")
if not raw.startswith(b"\xef\xbb\xbf"):
    problems.append("no byte-order mark")
lines = len(records) + 1
for end in ("\n", "\r\n"):
    inside = sum(f.count(end) for r in records for f in r[:8])
    if raw.count(end.encode()) != inside + lines:
        problems.append("a line end that is not CRLF")
try:
    rows = list(csv.reader(io.StringIO(raw.decode("utf-8-sig"), newline="")))
except UnicodeDecodeError as e:
    print("csv is no UTF-8: %s" % e)
    sys.exit()
def text(s):
    carried = re.sub(rb"\xed[\xb2\xb3][\x80-\xbf]", "\ufffd".encode(), s.encode("utf-8", "surrogateescape"))
    return carried.decode("utf-8", "replace")
def cell(s):
    s = text(s)
    return "'" + s if s[:1] in ("=", "+", "-", "@", "\t", "\r") else s
titles = ["No.", "ファイル名", "サイズ（バイト）", "拡張子", "属性", "作成時刻",
          "最終アクセス時刻", "最終書き込み時刻", "ファイルパス", "チェック"]
if rows[0] != titles:
    problems.append("header %r" % rows[0])
for n, (r, row) in enumerate(zip(records, rows[1:]), 1):
    want = [str(n)] + [cell(r[i]) for i in (0, 2, 3, 4, 5, 6, 7, 1)] + ["0" if r[8] == "0" else "1"]
    if row != want:
        problems.append("csv row %d: %r != %r" % (n, row, want))
if len(rows) != len(records) + 1:
    problems.append("%d csv rows for %d records" % (len(rows) - 1, len(records)))
objects = json.loads(dump("json").decode("utf-8"))
for n, (r, o) in enumerate(zip(records, objects), 1):
    want = {"number": n, "name": text(r[0]), "path": text(r[1]),
            "size": int(r[2].replace(",", "")) if r[2] else None,
            "extension": text(r[3]), "attributes": text(r[4]), "created": text(r[5]),
            "accessed": text(r[6]), "written": text(r[7]), "checked": r[8] != "0"}
    if o != want:
        problems.append("json object %d: %r != %r" % (n, o, want))
if len(objects) != len(records):
    problems.append("%d json objects for %d records" % (len(objects), len(records)))
print("\n".join(problems) if problems else "ok %d" % len(records))
PY
check "csv and json read back" "ok 5" "$(python3 readback.py "$cli" odd.vlm 2>&1)"
check "csv and json read back, real files" "ok 5" "$(python3 readback.py "$cli" intl.vlm 2>&1)"
check "csv and json of captured folders" "ok 3" "$(python3 readback.py "$cli" cat.vlm 2>&1)"
check "dump --format tsv is the dump" "$("$cli" dump odd.vlm | od -An -tx1)" "$("$cli" dump --format tsv odd.vlm | od -An -tx1)"
check "empty catalog as json" "[]" "$(: | "$cli" make empty.vlm && "$cli" dump empty.vlm --format json)"
check "empty catalog as csv" "$(printf '\357\273\277No.,ファイル名,サイズ（バイト）,拡張子,属性,作成時刻,最終アクセス時刻,最終書き込み時刻,ファイルパス,チェック\r')" "$("$cli" dump --format csv empty.vlm)"
"$cli" dump --format xml odd.vlm > out 2>err
check "unknown format status" 2 $?
check "unknown format says so" 1 "$(grep -c -- '--format takes tsv, csv or json' err)"
check "unknown format writes nothing" "" "$(cat out)"
"$cli" dump --format csv missing.vlm 2>/dev/null
check "csv of a missing catalog" 3 $?

# A catalog of many pieces, read a piece at a time on two threads, dumps what
# it was made of; cut off, it dumps nothing and says why, as any command that
# opens it does.
awk 'BEGIN { for (i = 0; i < 120000; i++)
  printf "名前%d.txt\t/home/u/フォルダ%d/名前%d.txt\t%d\ttxt\tアーカイブ\t2020/01/02 03:04:05\t\t2020/01/02 03:04:05\t%d\n", i, i % 97, i, i, i % 3 }' > big.tsv
"$cli" make big.vlm < big.tsv
check "big dump" "$(md5sum < big.tsv)" "$("$cli" dump big.vlm | md5sum)"
check "big dump, whole table" "$("$cli" dump big.vlm)" "$("$cli" dump --fingerprints big.vlm | cut -f1-9)"
# With little memory to be had, the catalog is not held but read again a
# piece at a time. (A build with AddressSanitizer cannot start in so little
# address space.)
if ! grep -qa __asan_init "$cli"; then
  check "big dump, read again" "$(md5sum < big.tsv)" \
    "$( (ulimit -v 60000; "$cli" dump big.vlm) | md5sum)"
fi
head -c 3000000 big.vlm > cut.vlm
"$cli" dump cut.vlm > out 2>err
check "cut dump status" 3 $?
check "cut dump output" "" "$(cat out)"
check "cut dump message" "予期しないファイル形式です。" "$(cat err)"

# Output that cannot be written (a full disk): every command that prints says
# so and ends with status 3.
cp cat.vlm full.vlm
for cmd in "capture $work/A.TXT" "check cat.vlm --by FN $work/A.TXT" "search cat.vlm" \
           "add full.vlm $work/A.TXT" "dump cat.vlm" "dump --fingerprints cat.vlm" \
           "dump --format csv cat.vlm" "dump --format json cat.vlm" "--help"; do
  # shellcheck disable=SC2086
  "$cli" $cmd > /dev/full 2>err
  check "$cmd to a full disk status" 3 $?
  check "$cmd to a full disk message" "velmora-cli: cannot write the output: No space left on device" "$(cat err)"
done
"$cli" capture "$work/A.TXT" "$work/none" > /dev/full 2>err
check "capture with a refusal to a full disk status" 3 $?
check "capture with a refusal to a full disk messages" "$(printf 'エラーが発生しました。\t%s\t%s\nvelmora-cli: cannot write the output: No space left on device' "$work/none" "$(why ls "$work/none")")" "$(cat err)"
"$cli" search cat.vlm >&- 2>err
check "search to a closed output status" 3 $?

# Catalog failures: the desktop program's messages, status 3.
"$cli" dump missing.vlm 2>err
check "missing status" 3 $?
check "missing message" "missing.vlm が見つかりませんでした。" "$(cat err)"
printf 'junk' > junk.vlm
"$cli" dump junk.vlm 2>err
check "junk status" 3 $?
check "junk message" "予期しないファイル形式です。" "$(cat err)"
"$cli" add junk.vlm "$work/A.TXT" 2>/dev/null
check "add to junk status" 3 $?
check "junk untouched" "junk" "$(cat junk.vlm)"

# What no catalog can be read from: the message of its kind, status 3, no
# waiting on the pipe, no reading through the 64 GiB; add writes nothing there.
mkdir folder.vlm
mkfifo pipe.vlm
printf '\377\377\376\377\377\377' > huge.vlm && truncate -s 64G huge.vlm
for case in "folder.vlm|folder.vlm へのアクセスは拒否されました。" \
            "/dev/null|ドキュメントを開くことに失敗しました。" \
            "/dev/zero|ドキュメントを開くことに失敗しました。" \
            "pipe.vlm|ドキュメントを開くことに失敗しました。" \
            "huge.vlm|メモリ不足エラーです。"; do
  path=${case%%|*}
  timeout 60 "$cli" dump "$path" > /dev/null 2>err
  check "dump $path status" 3 $?
  check "dump $path message" "${case#*|}" "$(cat err)"
  timeout 60 "$cli" add "$path" "$work/A.TXT" > /dev/null 2>err
  check "add to $path status" 3 $?
done
check "pipe still a pipe" yes "$([ -p pipe.vlm ] && echo yes)"
rm huge.vlm
# 64 GiB of holes is an empty catalog.
truncate -s 64G holes.vlm
out=$(timeout 60 "$cli" dump holes.vlm)
check "holes status" 0 $?
check "holes dump" "" "$out"
rm holes.vlm

# Saving over what is no regular file fails and leaves it there.
printf 'a\t/x/a\t1\t\t\t\t\t\t0\n' | "$cli" make pipe.vlm 2>err
check "make onto a pipe status" 3 $?
check "make onto a pipe message" "ドキュメントの保存に失敗しました。" "$(cat err)"
check "pipe kept" yes "$([ -p pipe.vlm ] && echo yes)"
# The same device as /dev/null, made here so that a fault never touches the real one.
if mknod null.vlm c 1 3 2>/dev/null; then
  printf 'a\t/x/a\t1\t\t\t\t\t\t0\n' | "$cli" make null.vlm 2>/dev/null
  check "make onto a device status" 3 $?
  check "device kept" yes "$([ -c null.vlm ] && echo yes)"
fi

# No read permission: the access message. Root reads anything, so as root the
# tool runs as user 65534 for this one, when that can be done.
"$cli" make noread.vlm < in.tsv && chmod 000 noread.vlm
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  "${as_user[@]}" "$cli" dump "$work/missing.vlm" 2>/dev/null
  [ $? -eq 3 ] || as_user=(skip)
fi
if [ "${as_user[*]}" == skip ]; then
  echo "SKIP no read permission: the tool cannot be run as another user here"
else
  "${as_user[@]}" "$cli" dump "$work/noread.vlm" 2>err
  check "unreadable status" 3 $?
  check "unreadable message" "$work/noread.vlm へのアクセスは拒否されました。" "$(cat err)"
  # A folder below that cannot be read: the folder is refused, not totalled short.
  mkdir -p album/private && printf '12345' > album/a.jpg && printf '123' > album/private/b.jpg
  chmod 000 album/private
  out=$("${as_user[@]}" "$cli" capture "$work/album" 2>err)
  check "unreadable subfolder status" 1 $?
  check "unreadable subfolder output" "" "$out"
  check "unreadable subfolder message" "エラーが発生しました。	$work/album	$(why "${as_user[@]}" ls "$work/album/private")" "$(cat err)"
  # With -r the files that can be read are taken, and the folder is reported.
  out=$("${as_user[@]}" "$cli" capture -r "$work/album" 2>err)
  check "unreadable subfolder -r status" 1 $?
  check "unreadable subfolder -r output" "a.jpg	$work/album/a.jpg	5" "$(printf '%s\n' "$out" | cut -f1-3)"
  check "unreadable subfolder -r message" "エラーが発生しました。	$work/album	$(why "${as_user[@]}" ls "$work/album/private")" "$(cat err)"
  chmod 755 album/private
  # A catalog that cannot be saved: fingerprint says so and exits with 3.
  mkdir -p locked && printf 'locked bytes' > locked/f
  "$cli" add locked/c.vlm "$work/locked/f" > /dev/null
  chmod 755 locked && chmod 644 locked/c.vlm
  "${as_user[@]}" "$cli" fingerprint "$work/locked/c.vlm" > out 2>err
  check "fingerprint unsaved status" 3 $?
  check "fingerprint unsaved message" "$work/locked/c.vlm へのアクセスは拒否されました。" "$(cat err)"
  check "fingerprint unsaved: refused before reading" "" "$(cat out)"
  check "fingerprint unsaved catalog kept" "" "$("$cli" dump --fingerprints locked/c.vlm | cut -f10)"
  # A catalog the user may not write is refused, though its folder is writable.
  cp many.vlm readonly.vlm && chmod 444 readonly.vlm && chmod 777 "$work"
  "${as_user[@]}" "$cli" add "$work/readonly.vlm" "$work/A.TXT" > out 2>err
  check "read-only catalog status" 3 $?
  check "read-only catalog message" "$work/readonly.vlm へのアクセスは拒否されました。" "$(cat err)"
  check "read-only catalog kept" "same 444" "$(cmp -s many.vlm readonly.vlm && echo same) $(stat -c %a readonly.vlm)"
  chmod 755 "$work"
fi

# add --fingerprints keeps every file's content fingerprint; once the files are
# moved away, a check by content still finds a renamed copy.
mkdir -p drive/album && printf 'photo bytes' > drive/album/p.jpg && printf 'other bytes' > drive/n.txt
check "add --fingerprints" "added 2, skipped 0, ticked 0" "$("$cli" add kept.vlm -r --fingerprints "$work/drive")"
check "add --fingerprints kept" "$(xxhsum -H2 drive/album/p.jpg | cut -d' ' -f1)|$(xxhsum -H2 drive/n.txt | cut -d' ' -f1)" \
  "$("$cli" dump --fingerprints kept.vlm | cut -f10 | paste -sd'|')"
mv drive drive-away
printf 'photo bytes' > renamed.jpg
check "check after the drive is gone" "$(printf '1\trenamed.jpg\t1')" "$("$cli" check kept.vlm --by FC "$work/renamed.jpg")"
check "without --fingerprints nothing is kept" "	" \
  "$("$cli" add plain.vlm "$work/drive-away/n.txt" > /dev/null && "$cli" dump --fingerprints plain.vlm | cut -f10 | tr '\n' '\t')"
# A picture registered with --fingerprints keeps its picture fingerprint too,
# so that a check by similar pictures answers once its drive is gone.
mkdir -p cam && cp "$data/chelsea.jpg" cam/cat.jpg
"$cli" add pics.vlm --fingerprints "$work/cam/cat.jpg" "$work/drive-away/n.txt" > /dev/null
check "add --fingerprints keeps picture fingerprints" "32|0" \
  "$("$cli" dump --fingerprints pics.vlm | cut -f11 | awk '{ print length($0) }' | paste -sd'|')"
# A catalog with content fingerprints only gets the picture ones later.
"$cli" add later.vlm "$work/cam/cat.jpg" > /dev/null && "$cli" fingerprint later.vlm > /dev/null
check "fingerprint --pictures fills in a picture's picture fingerprint" "0 32" \
  "$("$cli" dump --fingerprints later.vlm | cut -f11 | awk '{ printf "%d ", length($0) }'
     "$cli" fingerprint later.vlm --pictures > /dev/null
     "$cli" dump --fingerprints later.vlm | cut -f11 | awk '{ printf "%d", length($0) }')"
# Recording a picture's fingerprint writes its thumbnail into the desktop's
# thumbnail cache, named after the MD5 of its URI, with the standard's keys;
# --no-thumbnails writes none.
mkdir -p thumbs && cp "$data/coffee.png" thumbs/t.png
thumb="$XDG_CACHE_HOME/thumbnails/normal/$(printf 'file://%s' "$work/thumbs/t.png" | md5sum | cut -d' ' -f1).png"
"$cli" add nothumb.vlm --fingerprints --no-thumbnails "$work/thumbs/t.png" > /dev/null
check "add --fingerprints --no-thumbnails writes none" "absent" "$([ -e "$thumb" ] && echo present || echo absent)"
"$cli" add thumb.vlm --fingerprints "$work/thumbs/t.png" > /dev/null
check "add --fingerprints writes a thumbnail" "600 file://$work/thumbs/t.png $(stat -c %Y thumbs/t.png)" \
  "$(stat -c %a "$thumb" 2>/dev/null) $(python3 -c '
import sys, struct
data = open(sys.argv[1], "rb").read(); at = 8; keys = {}
while at < len(data):
    n, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"tEXt":
        key, value = data[at + 8:at + 8 + n].split(b"\0", 1); keys[key.decode()] = value.decode()
    at += 12 + n
print(keys.get("Thumb::URI"), keys.get("Thumb::MTime"))' "$thumb" 2>/dev/null)"
rm -rf "$XDG_CACHE_HOME/thumbnails"
"$cli" fingerprint nothumb.vlm --pictures --all --no-thumbnails > /dev/null
check "fingerprint --no-thumbnails writes none" "absent" "$([ -e "$thumb" ] && echo present || echo absent)"
"$cli" fingerprint nothumb.vlm --pictures --all > /dev/null
check "fingerprint --pictures writes a thumbnail" "present" "$([ -e "$thumb" ] && echo present || echo absent)"
mv cam cam-away
check "similar picture found after the drive is gone" "$(printf '1\tchelsea-grey.jpg\t1')" \
  "$("$cli" check pics.vlm --by FI "$data/chelsea-grey.jpg")"

# The fingerprints are the digests `xxhsum -H2` prints, for a file of a few
# megabytes too (read in blocks, hashed with the processor's widest code).
head -c 3145735 /dev/urandom > random.bin
check "fingerprint of a large file" "$(xxhsum -H2 random.bin | cut -d' ' -f1)" \
  "$("$cli" add large.vlm --fingerprints "$work/random.bin" > /dev/null && "$cli" dump --fingerprints large.vlm | cut -f10)"
rm random.bin

# fingerprint fills in what a catalog lacks: only unchanged files (size and
# write time as recorded), reporting the missing and the changed ones; a
# second run has nothing left to read; --all reads the kept ones again.
mkdir -p fill/sub
for n in a b c d; do printf 'content %s' "$n" > fill/$n; done
"$cli" add fill.vlm "$work/fill/a" "$work/fill/b" "$work/fill/c" "$work/fill/d" "$work/fill/sub" > /dev/null
rm fill/b
printf 'content c, longer' > fill/c
touch -d '2001-01-01 00:00:00' fill/d
out=$("$cli" fingerprint fill.vlm 2>err)
check "fingerprint status" 0 $?
check "fingerprint counts" "read 1, missing 1, changed 2, unreadable 0" "$out"
check "fingerprint no progress when not a terminal" "" "$(cat err)"
check "fingerprint kept" "$(xxhsum -H2 fill/a | cut -d' ' -f1)||||" "$("$cli" dump --fingerprints fill.vlm | cut -f10 | paste -sd'|')"
check "fingerprint again" "read 0, missing 1, changed 2, unreadable 0" "$("$cli" fingerprint fill.vlm)"
printf 'content A' > fill/a.new && touch -r fill/a fill/a.new && mv fill/a.new fill/a
check "fingerprint --all --pictures" "read 1, missing 1, changed 2, unreadable 0" "$("$cli" fingerprint fill.vlm --all --pictures)"
check "fingerprint --all read again" "$(xxhsum -H2 fill/a | cut -d' ' -f1)" "$("$cli" dump --fingerprints fill.vlm | head -n1 | cut -f10)"
"$cli" fingerprint 2>/dev/null
check "fingerprint without a catalog" 2 $?
"$cli" fingerprint fill.vlm --fast 2>/dev/null
check "fingerprint unknown option" 2 $?
"$cli" fingerprint missing.vlm 2>/dev/null
check "fingerprint missing catalog" 3 $?

# An interrupt stops the reading and keeps the catalog whole: the fingerprints
# read before it are saved, the rest stay without; with nothing read the file
# is not even written. The big file is sparse: reading it takes a while but
# no disk.
truncate -s 64G big.bin
"$cli" add interrupted.vlm "$work/big.bin" > /dev/null
cp interrupted.vlm interrupted-before.vlm
"$cli" fingerprint interrupted.vlm > out 2>err &
pid=$!
until ls -l /proc/$pid/fd 2>/dev/null | grep -q big.bin; do
  kill -0 $pid 2>/dev/null || break
  sleep 0.05
done
kill -INT $pid
wait $pid
check "interrupted status" 130 $?
check "interrupted counts" "read 0, missing 0, changed 0, unreadable 0" "$(cat out)"
check "interrupted message" "velmora-cli: interrupted; the fingerprints read so far are saved" "$(cat err)"
check "interrupted catalog untouched" same "$(cmp -s interrupted.vlm interrupted-before.vlm && echo same)"
rm big.bin

# Pictures that would cost a decoder far more than their size: a progressive
# 16000 x 16000 JPEG (all its coefficients held at once), a tiled TIFF whose
# tiles all point at one deflate tile (2 GB of samples), a 1 GiB sparse file
# starting with "BM". Each is named once on standard error and matches as no
# picture; the ordinary picture next to them is still found; the status is
# that of the check.
mkdir -p hostile
"$cli" add hostile.vlm "$data/coffee.png" > /dev/null
python3 "$hostile" jpeg hostile/progressive.jpg 16000 16000
python3 "$hostile" tiff hostile/tiles.tif 16000 16000 4 16
python3 "$hostile" bmp hostile/sparse.bmp 1073741824
cp "$data/coffee.jpg" hostile/coffee.jpg
out=$("$cli" check hostile.vlm --by FI hostile/progressive.jpg hostile/tiles.tif hostile/sparse.bmp hostile/coffee.jpg 2>err)
check "hostile pictures status" 0 $?
check "hostile pictures matches" "$(printf '1\tprogressive.jpg\t\n2\ttiles.tif\t\n3\tsparse.bmp\t\n4\tcoffee.jpg\t1')" "$out"
check "hostile pictures named" "$(printf '%s\n' \
  "velmora-cli: unreadable picture: $work/hostile/progressive.jpg: needs 1465 MB to decode, more than 192 MB" \
  "velmora-cli: unreadable picture: $work/hostile/sparse.bmp: not a BMP header" \
  "velmora-cli: unreadable picture: $work/hostile/tiles.tif: 1954 MB of pixels to decode, more than 1024 MB")" \
  "$(sort err)"
rm -r hostile

# Files named as pictures that are none (empty, text) are named as damaged
# pictures are; a file whose name says nothing of pictures is not; the matches
# and the status are what they were.
mkdir -p named
"$cli" add named.vlm "$data/coffee.png" > /dev/null
: > named/empty.jpg
echo "not a picture" > named/text.jpg
echo "not a picture" > named/notes.txt
cp "$data/coffee.jpg" named/coffee.jpg
out=$("$cli" check named.vlm --by FI named/empty.jpg named/text.jpg named/notes.txt named/coffee.jpg 2>err)
check "named as pictures status" 0 $?
check "named as pictures matches" "$(printf '1\tempty.jpg\t\n2\ttext.jpg\t\n3\tnotes.txt\t\n4\tcoffee.jpg\t1')" "$out"
check "named as pictures named" "$(printf '%s\n' \
  "velmora-cli: unreadable picture: $work/named/empty.jpg: empty file" \
  "velmora-cli: unreadable picture: $work/named/text.jpg: no JPEG, PNG, WebP, GIF, TIFF, BMP, HEIF or AVIF picture")" \
  "$(sort err)"
rm -r named

# An interrupt stops a picture's decode in progress: two TIFFs of 16000 x
# 16000 16-bit samples each take seconds to decode; the run ends with 130,
# keeping the content fingerprints read before.
mkdir -p slow
python3 "$hostile" tiff slow/a.tif 16000 16000 1 16
python3 "$hostile" tiff slow/b.tif 16000 16000 1 16
"$cli" add slow.vlm slow/a.tif slow/b.tif > /dev/null
"$cli" fingerprint slow.vlm --pictures > out 2> err &
pid=$!
sleep 1
kill -TERM $pid
wait $pid
check "picture decode interrupted status" 130 $?
check "picture decode interrupted keeps content" "content 0" \
  "$("$cli" dump --fingerprints slow.vlm | awk -F'\t' '$10 != "" {c++} $11 != "" {p++} END {print (c > 0 ? "content" : "none"), p+0}')"
rm -r slow

# Several catalogs: a check against further catalogs prints their matches as
# PATH:N after the catalog's own; one that cannot be read is named and left
# out; add --mode unique adds only what none of them holds.
mkdir -p multi && cd multi
printf 'same' > kept.txt && printf 'same' > copy.txt && printf 'lone' > lone.txt && printf 'mine' > mine.txt
"$cli" add own.vlm mine.txt > /dev/null
"$cli" add backup.vlm lone.txt kept.txt > /dev/null
out=$("$cli" check own.vlm --by FC --also backup.vlm --also missing.vlm copy.txt mine.txt 2>err)
check "check --also status" 0 $?
check "check --also matches" "$(printf '1\tcopy.txt\tbackup.vlm:2\n2\tmine.txt\t1')" "$out"
check "check --also left out" "velmora-cli: left out: missing.vlm が見つかりませんでした。	missing.vlm" "$(cat err)"
check "add --also unique" "added 0, skipped 1, ticked 0" \
  "$("$cli" add own.vlm --by FC --check --mode unique --also backup.vlm copy.txt 2>/dev/null)"
check "other catalog never written" "2" "$("$cli" dump backup.vlm | wc -l)"
"$cli" add own.vlm --also backup.vlm copy.txt 2>/dev/null
check "--also without --check" 2 $?
# update: a changed file is read again, a missing one named and kept unless
# asked; drives lists the drives (none known on a file system without one).
printf 'longer now' > mine.txt && rm lone.txt
check "update missing" "$(printf 'missing\t1\t%s/multi/lone.txt' "$work")" "$("$cli" update backup.vlm 2>&1)"
check "update missing kept" "2" "$("$cli" dump backup.vlm | wc -l)"
check "update changed" "$(printf 'changed\t1\t%s/multi/mine.txt' "$work")" "$("$cli" update own.vlm 2>&1)"
check "update changed size" "10" "$("$cli" dump own.vlm | cut -f3)"
check "update remove-missing" "$(printf 'removed\t1\t%s/multi/lone.txt' "$work")" "$("$cli" update backup.vlm --remove-missing 2>&1)"
cd "$work"

# Drives, where the tests run as root and may mount a file system image: the
# records keep the drive; unmounted, update removes nothing even when asked
# and names the drive; mounted elsewhere, the drive is found there.
if [ "$(id -u)" = 0 ] && command -v mkfs.ext4 > /dev/null && truncate -s 8M disk.img &&
   mkfs.ext4 -q -F -L CLIDISK disk.img && mkdir -p m1 m2 && mount -o loop disk.img m1 2> /dev/null; then
  uuid=$(blkid -p -o value -s UUID disk.img)
  printf 'on the disk' > m1/f.txt
  "$cli" add drives.vlm m1/f.txt > /dev/null
  check "drives mounted" "$(printf '%s\tCLIDISK\text4\t1\t%s/m1' "$uuid" "$work")" "$("$cli" drives drives.vlm)"
  check "dump --drives" "$(printf 'f.txt\t%s' "$uuid")" "$("$cli" dump --drives drives.vlm | cut -f1,10)"
  umount m1
  check "update unplugged" "$(printf 'not connected\t%s\tCLIDISK\t1' "$uuid")" "$("$cli" update drives.vlm --remove-missing)"
  check "unplugged kept" "1" "$("$cli" dump drives.vlm | wc -l)"
  mount -o loop,ro disk.img m2
  check "drives moved" "$(printf '%s\tCLIDISK\text4\t1\t%s/m2' "$uuid" "$work")" "$("$cli" drives drives.vlm)"
  printf 'on the disk' > copy-of-f.txt
  check "check by content, moved drive" "$(printf '1\tcopy-of-f.txt\t1')" "$("$cli" check drives.vlm --by FC copy-of-f.txt)"
  umount m2
else
  echo "skipped: drives on a loop-mounted image (needs root and a loop device)"
fi

# Languages: the messages follow the locale (English under an English one);
# the records, the JSON, the check lines and the exit status never do; the
# CSV's column titles do, on purpose; --help is English in every language.
inlang() { local lang=$1; shift; env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$lang" "$@"; }
"$cli" add lang.vlm "$work/photos" "$work/表.txt" "$work/A.TXT" > /dev/null
for format in tsv json; do
  ja=$(inlang ja_JP.UTF-8 "$cli" dump --format $format --fingerprints lang.vlm; echo "status $?")
  en=$(inlang en_US.UTF-8 "$cli" dump --format $format --fingerprints lang.vlm; echo "status $?")
  check "dump $format in both languages" "$ja" "$en"
done
check "dump tsv keeps the stored texts" "フォルダ" "$(inlang en_US.UTF-8 "$cli" dump lang.vlm | head -n1 | cut -f5)"
ja=$(inlang ja_JP.UTF-8 "$cli" check lang.vlm --by FN,FS "$work/A.TXT" "$work/none" 2> /dev/null; echo "status $?")
en=$(inlang en_US.UTF-8 "$cli" check lang.vlm --by FN,FS "$work/A.TXT" "$work/none" 2> /dev/null; echo "status $?")
check "check in both languages" "$ja" "$en"
check "csv titles in English" "No.,File name,Size (bytes),Extension,Attributes,Created,Last accessed,Last written,File path,Check" \
  "$(inlang en_US.UTF-8 "$cli" dump --format csv lang.vlm | head -n1 | tr -d '\r\357\273\277')"
check "csv titles in Japanese" "No.,ファイル名,サイズ（バイト）,拡張子,属性,作成時刻,最終アクセス時刻,最終書き込み時刻,ファイルパス,チェック" \
  "$(inlang ja_JP.UTF-8 "$cli" dump --format csv lang.vlm | head -n1 | sed 's/^\xEF\xBB\xBF//' | tr -d '\r')"
inlang en_US.UTF-8 "$cli" dump "$work/missing.vlm" > /dev/null 2> err
check "error in English" "3 $work/missing.vlm was not found." "$? $(cat err)"
inlang ja_JP.UTF-8 "$cli" dump "$work/missing.vlm" > /dev/null 2> err
check "error in Japanese" "3 $work/missing.vlm が見つかりませんでした。" "$? $(cat err)"
inlang C "$cli" dump "$work/missing.vlm" > /dev/null 2> err
check "error in the C locale" "3 $work/missing.vlm が見つかりませんでした。" "$? $(cat err)"
inlang en_US.UTF-8 "$cli" capture "$work/none" > /dev/null 2> err
check "refusal in English" "1 An error occurred." "$? $(cut -f1 err)"
env -u LC_ALL LANG=de_DE.UTF-8 LANGUAGE=fr:en "$cli" dump "$work/missing.vlm" 2>&1 > /dev/null | grep -q 'was not found'
check "LANGUAGE names English" 0 $?
check "help in both languages" "$(inlang ja_JP.UTF-8 "$cli" --help)" "$(inlang en_US.UTF-8 "$cli" --help)"

# Wrong arguments: status 2 with usage.
"$cli" check cat.vlm --by XX "$work/A.TXT" 2>err
check "bad code status" 2 $?
"$cli" add cat.vlm --mode all "$work/A.TXT" 2>/dev/null
check "mode without check" 2 $?
"$cli" frobnicate 2>/dev/null
check "unknown command" 2 $?

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
