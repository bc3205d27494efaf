#!/usr/bin/env python3
"""Compares the key and text pairs quoted in Markdown documents with the translation tables.

Usage: tools/check_quoted_texts.py DOCUMENT.md... [--tables DIR]

The documents quote a translation key together with its text in a few fixed forms:
  - "key": "English" / "Chinese"                  (a list row)
  | "key" | "English" | "Chinese" |               (a table row; further cells are optional)
  tr("key") "English"   tr("key"), "English"      tr("key") ("English")   "key" = "English"
  "key" ("English")     "key" (English "English")   "key", in English "English"
  "English" (the text of "key")                   "key", "English"  (in a table cell or parentheses)
  tr(p + "_suffix") "English"                     (p is each sign-in provider: "google", "apple")
  Chinese texts: "..", "..", in the order of the table   (the rows of the table above it)
A text is read as the documents write it: \\n is a line break, \\" a double quote, \\\\ a
backslash and \\` a backtick; pieces joined by "a line break" or "two line breaks" make one
text. A quoted text goes to the Chinese table when it holds a CJK character and to the
English one otherwise; a list row says which text is which.

Prints every pair whose text differs from the table's, every key named through tr() or a list
row that a table lacks, and every key quoted with two different texts. Exits 1 when it printed
anything, 0 otherwise.
"""

import argparse
import json
import pathlib
import re
import sys

QUOTED = r'"((?:[^"\\]|\\.)*)"'
# Every translation key names its area before an underscore.
KEY = r'"([a-z][A-Za-z0-9]*_[A-Za-z0-9_]*)"'
PROVIDERS = ("google", "apple")

LIST_ROW = re.compile(r'^\s*- ' + KEY + r': ' + QUOTED + r'(?: / ' + QUOTED + r')?')
# A key, then its text: tr("key") "A"  "key" ("A")  "key" (English "A")  "key", English "A"  "key" = "A"
KEYED_TEXT = re.compile(r'(tr\()?' + KEY + r'\)?(: | = | \((?:English:? )?|, (?:(?:in )?English:? )?| )(?=")')
TEXT_OF_KEY = re.compile(QUOTED + r' \(the text of ' + KEY + r'\)')
TR_PROVIDER = re.compile(r'tr\(p \+ "(_[a-z_]+)"\):? \(?' + QUOTED + r'(?: or ' + QUOTED + r')?')
# A text given in pieces: "A", a line break, "B"  or  "A", followed by a line break.
TEXT_PIECE = re.compile(QUOTED + r'|, (?:followed by )?(a|two) line breaks?(?:, (?="))?')
TR_KEY = re.compile(r'tr\(' + KEY + r'\)')
# A quote that a letter or another quote mark follows does not close a text: the prose lists symbols.
ENDS_QUOTE = re.compile(r'$|[\s,;.:)|]')
CELL_TEXT = re.compile(r'^\s*' + QUOTED + r'\s*$')
CHINESE_LIST = re.compile(r'^Chinese texts: (.*)in the order of the table')
CJK = re.compile('[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]')


def unescape(text):
    return re.sub(r'\\(.)', lambda m: '\n' if m.group(1) == 'n' else m.group(1), text)


def quoted_run(line, start):
    """The text quoted at line[start], joined with the line breaks that the prose names between pieces.

    Prose cannot show a blank beside a line break, so a text told in pieces is marked loose: it is
    compared with blanks around its line breaks dropped."""
    text, loose = "", False
    for match in TEXT_PIECE.finditer(line, start):
        if match.start() != start:
            break
        if match.group(1) is not None and not ENDS_QUOTE.match(line, match.end()):
            return None, False
        if match.group(1) is not None:
            text += unescape(match.group(1))
        else:
            text += "\n" * (1 if match.group(2) == "a" else 2)
            loose = True
        start = match.end()
    return (without_blanks_at_breaks(text) if loose else text), loose


def without_blanks_at_breaks(text):
    return re.sub(r' *\n *', '\n', text)


def language_of(text):
    return "zh" if CJK.search(text) else "en"


class Quotes:
    """Collects (language, key) -> {text: [places]} and the keys named without a text."""

    def __init__(self):
        self.texts = {}
        self.loose = set()
        self.named = {}

    def add(self, language, key, text, place, loose=False):
        self.texts.setdefault((language, key), {}).setdefault(text, []).append(place)
        if loose:
            self.loose.add((language, key, text))

    def add_by_content(self, key, text, place, loose=False):
        self.add(language_of(text), key, text, place, loose)

    def differs(self, language, key, text, table_text):
        if (language, key, text) in self.loose:
            table_text = without_blanks_at_breaks(table_text)
        return table_text != text

    def name(self, key, place):
        self.named.setdefault(key, place)


def table_cells(line):
    return [cell for cell in line.strip().strip('|').split('|')]


def read_document(path, keys, quotes):
    last_table_keys = []
    in_table = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        place = f"{path.name}:{number}"
        row = LIST_ROW.match(line)
        if row and (row.group(1) in keys or row.group(3) is not None):
            key, english, chinese = row.groups()
            quotes.name(key, place)
            quotes.add("en", key, unescape(english), place)
            if chinese is not None:
                quotes.add("zh", key, unescape(chinese), place)
            continue
        if line.lstrip().startswith('|'):
            if not in_table:
                last_table_keys = []
                in_table = True
            read_table_row(line, keys, quotes, place, last_table_keys)
            continue
        in_table = False
        chinese_list = CHINESE_LIST.match(line)
        if chinese_list and last_table_keys:
            texts = re.findall(QUOTED, chinese_list.group(1))
            if len(texts) == len(last_table_keys):
                for key, text in zip(last_table_keys, texts):
                    quotes.add("zh", key, unescape(text), place)
        read_running_text(line, keys, quotes, place)


def read_table_row(line, keys, quotes, place, table_keys):
    cells = table_cells(line)
    for index, cell in enumerate(cells):
        key = CELL_TEXT.match(cell)
        if not key or key.group(1) not in keys:
            continue
        texts = [CELL_TEXT.match(c) for c in cells[index + 1:index + 3]]
        if not texts or not texts[0] or texts[0].group(1) in keys:
            continue
        table_keys.append(key.group(1))
        for text in texts:
            if text:
                quotes.add_by_content(key.group(1), unescape(text.group(1)), place)
        return
    read_running_text(line, keys, quotes, place)


def in_cell(line, position):
    return line.lstrip().startswith("|") and "|" not in line[position:].split("|", 1)[0]


def read_running_text(line, keys, quotes, place):
    for match in TR_KEY.finditer(line):
        quotes.name(match.group(1), place)
    for match in KEYED_TEXT.finditer(line):
        through_tr, key, separator = match.group(1) is not None, match.group(2), match.group(3)
        if not through_tr and (key not in keys or separator == " "):
            continue
        if separator == ", " and not (through_tr or in_cell(line, match.start()) or line[match.start() - 1] == "("):
            continue  # "a", "b" in running prose lists things; a key and its text stand in a cell or parentheses
        text, loose = quoted_run(line, match.end())
        if text is None:
            continue
        if separator == ", " and text in keys:
            continue  # a list of keys, not a key and its text
        quotes.add_by_content(key, text, place, loose)
    for match in TEXT_OF_KEY.finditer(line):
        if match.group(2) in keys:
            quotes.add_by_content(match.group(2), unescape(match.group(1)), place)
    for match in TR_PROVIDER.finditer(line):
        suffix, first, second = match.groups()
        for provider in PROVIDERS:
            text = first
            if second is not None:
                # "... Google" or "... Apple": each provider's key holds the text naming it.
                text = next((t for t in (first, second) if provider in t.lower()), first)
            quotes.name(provider + suffix, place)
            quotes.add_by_content(provider + suffix, unescape(text), place)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("documents", nargs="+", type=pathlib.Path)
    parser.add_argument("--tables", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent / "app/common/langs")
    args = parser.parse_args()

    tables = {language: json.loads((args.tables / f"locale_{language}.json").read_text(encoding="utf-8"))
              for language in ("en", "zh")}
    keys = set(tables["en"]) | set(tables["zh"])
    quotes = Quotes()
    for document in args.documents:
        read_document(document, keys, quotes)

    findings = []
    for key, place in sorted(quotes.named.items()):
        for language, table in tables.items():
            if key not in table:
                findings.append(f"{key} [{language}]: missing from the table (named at {place})")
    for (language, key), texts in sorted(quotes.texts.items()):
        table_text = tables[language].get(key)
        if len(texts) > 1 and not (table_text is not None and
                                   not any(quotes.differs(language, key, t, table_text) for t in texts)):
            quoted = "; ".join(f"{json.dumps(t, ensure_ascii=False)} at {', '.join(p)}" for t, p in texts.items())
            findings.append(f"{key} [{language}]: quoted with different texts: {quoted}")
        for text, places in texts.items():
            if table_text is not None and quotes.differs(language, key, text, table_text):
                findings.append(f"{key} [{language}]: table {json.dumps(table_text, ensure_ascii=False)}, "
                                f"quoted {json.dumps(text, ensure_ascii=False)} at {', '.join(places)}")
    for finding in findings:
        print(finding)
    print(f"{len(quotes.texts)} quoted pairs checked, {len(findings)} differences", file=sys.stderr)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
