#!/usr/bin/env python3
"""Writes the English texts of a Qt Linguist .ts file as a C++ table for
velmora-cli, which does not link Qt: one line per message of the contexts
given, `{"context", "source", "translation"},`, sorted by context and then
source byte for byte, so that the program finds a text by binary search.

usage: ts_to_table.py TS_FILE OUTPUT CONTEXT...
A message without a finished translation is left out (the program then shows
the source text); tests/scripts/translations_test.sh keeps there being none.
"""
import sys
import xml.etree.ElementTree as ET


def c_string(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    ts_file, output, contexts = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    rows = []
    for context in ET.parse(ts_file).getroot().iter("context"):
        name = context.findtext("name", "")
        if name not in contexts:
            continue
        for message in context.iter("message"):
            source = message.findtext("source", "")
            translation = message.find("translation")
            if translation is None or translation.get("type") or not translation.text:
                continue
            rows.append((name, source, translation.text))
    rows.sort(key=lambda row: (row[0].encode(), row[1].encode()))
    text = "// Made by translations/ts_to_table.py from %s; do not edit.\n" % ts_file.split("/")[-1]
    for name, source, english in rows:
        text += "{%s, %s, %s},\n" % (c_string(name), c_string(source), c_string(english))
    try:
        with open(output, encoding="utf-8") as old:
            if old.read() == text:
                return  # unchanged: nothing to recompile
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
