#!/usr/bin/env python3
"""Checks the string tables and tray menus of every language, in the data files and in the built library.

Usage: strings_check.py <strings folder> <UnitRefreshUI.dll>

Each translation is held against the English file 0409.txt: the same ids, no empty text, the same format
fields in the same order (the code formats every language with the same arguments), one access key where
English has one and no two buttons shown together on the main dialog sharing a key, the same leading and
trailing blanks (the serial number heading leaves room for the check boxes), the same line breaks and the
product's own name untouched. Then the library's resources are read back language by language and must
hold exactly those texts and the tray menu. A few deliberately broken copies prove that each rule can fail.

Writes JUnit XML to $KV_TEST_RESULT when set and ends with "N passed, N failed".
"""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "resources"))
sys.path.insert(0, HERE)
import gen_strings_rc  # noqa: E402  (the generator's own reading of the data files)
from with_xvfb import report  # noqa: E402  (the ui tests' JUnit report)

ENGLISH = 0x0409
PRODUCT_NAME = "Fernwick"
TRAY_MENU = gen_strings_rc.TRAY_MENU_ID
# Buttons of the main dialog that are on screen together; one place holds one of the ids at a time.
BUTTON_PLACES = [(2001, 2002), (2024,), (2016,), (2003, 2004, 2027)]
# Texts that may stay as in English (names, the product's own words, international terms); beyond that
# many identical texts mean a file was copied rather than translated.
MAX_UNTRANSLATED = 10
FORMAT_FIELD = re.compile(r"%(?:%|[-+ #0]*(?:\*|\d+)?(?:\.(?:\*|\d+))?(?:hh|h|ll|l|I64|I32|w)?[diouxXcsSpeEfgG])")
BIDI_OVERRIDES = re.compile("[\u202a-\u202e\u2066-\u2069]")
RT_MENU, RT_STRING = 4, 6


# ---------------------------------------------------------------------------------------------
# Rules over the data files: each takes (English tables, translated tables) and returns problems.

def texts(tables):
    strings, menu = tables
    return [(f"{ident}", text) for ident, text in sorted(strings.items())] + \
           [(f"menu {ident}", text) for ident, text in sorted(menu.items())]


def rule_same_ids(english, other):
    problems = []
    for kind, a, b in (("string", english[0], other[0]), ("menu item", english[1], other[1])):
        problems += [f"{kind} {i} missing" for i in sorted(set(a) - set(b))]
        problems += [f"{kind} {i} not in English" for i in sorted(set(b) - set(a))]
    return problems


def rule_no_empty_text(english, other):
    return [f"{ident} is empty" for ident, text in texts(other) if not text.strip()]


def format_fields(text):
    fields = FORMAT_FIELD.findall(text)
    stray = text.count("%") - sum(2 if f == "%%" else 1 for f in fields)
    return [f for f in fields if f != "%%"], stray


def rule_format_fields(english, other):
    problems = []
    reference = dict(texts(english))
    for ident, text in texts(other):
        if ident not in reference:
            continue
        want, _ = format_fields(reference[ident])
        got, stray = format_fields(text)
        if got != want:
            problems.append(f"{ident}: fields {got}, English has {want}")
        if stray:
            problems.append(f"{ident}: a % that is no format field")
    return problems


def access_keys(text):
    """The characters after single & markers (&& stands for a literal ampersand)."""
    keys, i = [], 0
    while i < len(text):
        if text[i] == "&":
            if text[i + 1:i + 2] == "&":
                i += 2
                continue
            keys.append(text[i + 1:i + 2])
        i += 1
    return keys


def rule_access_keys(english, other):
    problems = []
    reference = dict(texts(english))
    for ident, text in texts(other):
        if ident not in reference:
            continue
        want, got = len(access_keys(reference[ident])), access_keys(text)
        if len(got) != want:
            problems.append(f"{ident}: {len(got)} access keys, English has {want}")
        problems += [f"{ident}: access key on {key!r}" for key in got if not key.isalnum()]
    strings = other[0]
    for n, place in enumerate(BUTTON_PLACES):
        for later in BUTTON_PLACES[n + 1:]:
            for a in place:
                for b in later:
                    ka, kb = access_keys(strings.get(a, "")), access_keys(strings.get(b, ""))
                    if ka and kb and ka[0].casefold() == kb[0].casefold():
                        problems.append(f"{a} and {b} are shown together and share the access key {ka[0]!r}")
    return problems


def edge_blanks(text):
    return len(text) - len(text.lstrip(" ")), len(text) - len(text.rstrip(" "))


def rule_edge_blanks(english, other):
    reference = dict(texts(english))
    return [f"{ident}: blanks at start and end {edge_blanks(text)}, English has {edge_blanks(reference[ident])}"
            for ident, text in texts(other)
            if ident in reference and edge_blanks(text) != edge_blanks(reference[ident])]


def rule_line_breaks(english, other):
    reference = dict(texts(english))
    return [f"{ident}: {text.count(chr(10))} line breaks, English has {reference[ident].count(chr(10))}"
            for ident, text in texts(other) if ident in reference and text.count("\n") != reference[ident].count("\n")]


def rule_product_name(english, other):
    reference = dict(texts(english))
    return [f"{ident}: {PRODUCT_NAME!r} {text.count(PRODUCT_NAME)} times, English has {reference[ident].count(PRODUCT_NAME)}"
            for ident, text in texts(other)
            if ident in reference and text.count(PRODUCT_NAME) != reference[ident].count(PRODUCT_NAME)]


def rule_translated(english, other):
    if other is english:
        return []
    reference = dict(texts(english))
    same = [ident for ident, text in texts(other) if reference.get(ident) == text]
    return [f"{len(same)} texts as in English: {same}"] if len(same) > MAX_UNTRANSLATED else []


def rule_logical_order(english, other):
    # Right-to-left text is stored in logical order; direction overrides would mean a visual-order copy.
    return [f"{ident}: bidirectional override characters" for ident, text in texts(other) if BIDI_OVERRIDES.search(text)]


RULES = [
    ("every id present", rule_same_ids),
    ("no empty text", rule_no_empty_text),
    ("format fields as in English", rule_format_fields),
    ("access keys", rule_access_keys),
    ("blanks at start and end as in English", rule_edge_blanks),
    ("line breaks as in English", rule_line_breaks),
    ("product name untouched", rule_product_name),
    ("translated", rule_translated),
    ("logical order", rule_logical_order),
]


# ---------------------------------------------------------------------------------------------
# The library's resources, read from the PE file.

def read_resources(path):
    """(type id, name id, language) -> bytes for every resource with numeric type and name."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path} is not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    mapping = []
    for n in range(sections):
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + n * 40 + 8)
        mapping.append((rva, max(size, raw_size), raw))

    def offset(rva):
        for start, size, raw in mapping:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"address 0x{rva:x} outside every section")

    base = offset(rsrc_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, base + directory + 12)
        for n in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + n * 8)
            if not name & 0x80000000:
                yield name, target

    found = {}
    for type_id, type_dir in entries(0):
        for name_id, name_dir in entries(type_dir & 0x7FFFFFFF):
            for lang, leaf in entries(name_dir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = offset(rva)
                found[(type_id, name_id, lang)] = data[start:start + size]
    return found


def string_block(raw):
    out, pos = [], 0
    for _ in range(16):
        length = struct.unpack_from("<H", raw, pos)[0]
        out.append(raw[pos + 2:pos + 2 + 2 * length].decode("utf-16-le"))
        pos += 2 + 2 * length
    return out


def menu_items(raw):
    """[(popup text, [(item id, item text)])] of a plain menu template."""
    pos = 4   # version and header size

    def text_at(p):
        end = p
        while raw[end:end + 2] != b"\0\0":
            end += 2
        return raw[p:end].decode("utf-16-le"), end + 2

    def items():
        nonlocal pos
        result = []
        while True:
            flags = struct.unpack_from("<H", raw, pos)[0]
            pos += 2
            if flags & 0x10:
                text, pos = text_at(pos)
                result.append((text, items()))
            else:
                ident = struct.unpack_from("<H", raw, pos)[0]
                text, pos = text_at(pos + 2)
                result.append((ident, text))
            if flags & 0x80:
                return result

    return items()


def compare_library(resources, langid, tables):
    strings, menu = tables
    problems = []
    for ident, text in sorted(strings.items()):
        raw = resources.get((RT_STRING, ident // 16 + 1, langid))
        if raw is None:
            problems.append(f"string {ident}: no block {ident // 16 + 1} in this language")
            continue
        got = string_block(raw)[ident % 16]
        if got != text:
            problems.append(f"string {ident}: library has {got!r}, data file {text!r}")
    raw = resources.get((RT_MENU, TRAY_MENU, langid))
    if raw is None:
        return problems + [f"menu {TRAY_MENU} missing"]
    popups = menu_items(raw)
    if len(popups) != 1 or not isinstance(popups[0][1], list):
        return problems + [f"menu {TRAY_MENU} is not one popup: {popups!r}"]
    items = dict(popups[0][1])
    if items != menu:
        problems.append(f"menu {TRAY_MENU} holds {items!r}, data file {menu!r}")
    return problems


# ---------------------------------------------------------------------------------------------
# Broken copies of a translation, each of which exactly one rule must catch.

def broken_copies(tables):
    strings, menu = tables

    def changed(**edits):
        copy = dict(strings)
        for key, value in edits.items():
            ident = int(key[1:])
            if value is None:
                del copy[ident]
            else:
                copy[ident] = value(copy[ident]) if callable(value) else value
        return copy, dict(menu)

    return [
        ("a missing id", changed(s511=None), "every id present"),
        ("a missing menu item", (dict(strings), {}), "every id present"),
        ("a blank text", changed(s2200=""), "no empty text"),
        ("a lost format field", changed(s2021=lambda t: t.replace("%d", "n")), "format fields as in English"),
        ("a field of another kind", changed(s507=lambda t: t.replace("%x", "%d")), "format fields as in English"),
        ("a stray percent sign", changed(s2022=lambda t: t + " 100 %"), "format fields as in English"),
        ("a lost access key", changed(s2016=lambda t: t.replace("&", "")), "access keys"),
        ("two buttons with one key", changed(s2024=strings[2016]), "access keys"),
        ("check box room lost", changed(s2005=lambda t: t.strip()), "blanks at start and end as in English"),
        ("a lost line break", changed(s2019=lambda t: t.replace("\n", " ", 1)), "line breaks as in English"),
        ("product name translated", changed(s1006="Fernweh"), "product name untouched"),
        ("a visual-order copy", changed(s2200=lambda t: "\u202e" + t), "logical order"),
    ]


# ---------------------------------------------------------------------------------------------

def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    folder, library = argv[1], argv[2]
    cases = []   # (group, name, problems)
    data = gen_strings_rc.load_all(folder)
    missing_languages = sorted(set(gen_strings_rc.LANGUAGES) - set(data))
    cases.append(("languages", "a data file for each of the 23 languages",
                  [f"no {langid:04X}.txt" for langid in missing_languages]))
    english = data[ENGLISH]
    for langid in sorted(data):
        group = f"{langid:04X} {gen_strings_rc.LANGUAGES[langid]}"
        for name, rule in RULES:
            cases.append((group, name, rule(english, data[langid])))

    german = data.get(0x0407, english)
    for name, copy, rule_name in broken_copies(german):
        fired = [rule for rule, check in RULES if check(english, copy)]
        cases.append(("rules", f"caught: {name}", [] if fired == [rule_name] else [f"rules that fired: {fired}"]))

    try:
        resources = read_resources(library)
    except (OSError, ValueError, struct.error) as error:
        resources, unreadable = {}, str(error)
    else:
        unreadable = ""
    for langid in sorted(gen_strings_rc.LANGUAGES):
        group = f"{langid:04X} {gen_strings_rc.LANGUAGES[langid]}"
        if unreadable:
            problems = [unreadable]
        elif langid not in data:
            problems = ["no data file"]
        else:
            problems = compare_library(resources, langid, data[langid])
        cases.append((group, "library carries the strings and the tray menu", problems))

    return report("ui_strings_check", [(group, name, not problems, "\n".join(problems))
                                       for group, name, problems in cases])


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except gen_strings_rc.DataError as error:
        print(f"strings_check: {error}", file=sys.stderr)
        print("0 passed, 1 failed")
        sys.exit(1)
