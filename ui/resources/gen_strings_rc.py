#!/usr/bin/env python3
"""Generates the string tables and tray menus of every language from strings/<LANGID>.txt.

Usage: gen_strings_rc.py <strings folder> <output .rc>
The format of the data files is described in strings/README.md. Every language must carry exactly the
ids of the English file 0409.txt; anything else is an error naming the file and line.
"""
import os
import re
import sys

REFERENCE = "0409"
# The languages the library carries (LANGID -> name); a data file for any other is refused.
LANGUAGES = {
    0x0401: "Arabic (Saudi Arabia)", 0x0404: "Chinese (Taiwan)", 0x0405: "Czech", 0x0406: "Danish",
    0x0407: "German", 0x0408: "Greek", 0x0409: "English (United States)", 0x040A: "Spanish",
    0x040B: "Finnish", 0x040C: "French", 0x040D: "Hebrew", 0x040E: "Hungarian", 0x0410: "Italian",
    0x0411: "Japanese", 0x0412: "Korean", 0x0413: "Dutch", 0x0414: "Norwegian (Bokmal)",
    0x0415: "Polish", 0x0416: "Portuguese (Brazil)", 0x0419: "Russian", 0x041D: "Swedish",
    0x041F: "Turkish", 0x0804: "Chinese (PRC)",
}
TRAY_MENU_ID = 3303
LINE = re.compile(r'^(menu\s+)?(\d+)\s+"(.*)"\s*$')
ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"'}


class DataError(Exception):
    pass


def unescape(text, where):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '"':
            raise DataError(f"{where}: a quote inside the text must be written \\\"")
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(text):
            raise DataError(f"{where}: the text ends with a lone backslash")
        e = text[i + 1]
        if e in ESCAPES:
            out.append(ESCAPES[e])
            i += 2
        elif e == "u" and re.fullmatch(r"[0-9A-Fa-f]{4}", text[i + 2:i + 6] or ""):
            out.append(chr(int(text[i + 2:i + 6], 16)))
            i += 6
        else:
            raise DataError(f"{where}: unknown escape \\{e}")
    return "".join(out)


def parse(path):
    strings, menu = {}, {}
    with open(path, encoding="utf-8-sig") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\r\n")
            where = f"{os.path.basename(path)}:{number}"
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            m = LINE.match(line)
            if not m:
                raise DataError(f'{where}: expected <id> "<text>" or menu <id> "<text>"')
            table = menu if m.group(1) else strings
            ident = int(m.group(2))
            if not 0 < ident < 65536:
                raise DataError(f"{where}: id {ident} out of range")
            if ident in table:
                raise DataError(f"{where}: id {ident} given twice")
            table[ident] = unescape(m.group(3), where)
    return strings, menu


def rc_literal(text):
    parts = []
    for ch in text:
        code = ord(ch)
        if 0x20 <= code < 0x7F and ch not in '"\\':
            parts.append(ch)
        elif code > 0xFFFF:
            raise DataError(f"character U+{code:X} outside the basic plane")
        else:
            parts.append(f"\\x{code:04x}")   # windres reads exactly four digits
    return 'L"' + "".join(parts) + '"'


def load_all(folder):
    files = sorted(f for f in os.listdir(folder) if f.lower().endswith(".txt"))
    data = {}
    for name in files:
        stem = name[:-4]
        if not re.fullmatch(r"[0-9A-Fa-f]{4}", stem) or int(stem, 16) not in LANGUAGES:
            raise DataError(f"{name}: the file name must be the LANGID of a supported language")
        data[int(stem, 16)] = parse(os.path.join(folder, name))
    if int(REFERENCE, 16) not in data:
        raise DataError(f"{REFERENCE}.txt (the English reference) is missing")
    ref_strings, ref_menu = data[int(REFERENCE, 16)]
    for langid, (strings, menu) in data.items():
        name = f"{langid:04X}.txt"
        missing = sorted(set(ref_strings) - set(strings)) + sorted(set(ref_menu) - set(menu))
        extra = sorted(set(strings) - set(ref_strings)) + sorted(set(menu) - set(ref_menu))
        if missing:
            raise DataError(f"{name}: ids missing: {missing}")
        if extra:
            raise DataError(f"{name}: ids not in {REFERENCE}.txt: {extra}")
    return data


def render(data):
    out = ["// Generated from ui/resources/strings/*.txt by gen_strings_rc.py: edit those files instead.", ""]
    for langid in sorted(data):
        strings, menu = data[langid]
        out.append(f"// {LANGUAGES[langid]}")
        out.append(f"LANGUAGE 0x{langid & 0x3FF:02x}, 0x{langid >> 10:02x}")
        out.append("STRINGTABLE")
        out.append("BEGIN")
        for ident in sorted(strings):
            out.append(f"    {ident} {rc_literal(strings[ident])}")
        out.append("END")
        out.append(f"{TRAY_MENU_ID} MENU")
        out.append("BEGIN")
        out.append('    POPUP "TrayMenu"')
        out.append("    BEGIN")
        for ident in sorted(menu):
            out.append(f"        MENUITEM {rc_literal(menu[ident])}, {ident}")
        out.append("    END")
        out.append("END")
        out.append("")
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        text = render(load_all(argv[1]))
    except (DataError, UnicodeDecodeError) as error:
        print(f"gen_strings_rc: {error}", file=sys.stderr)
        return 1
    # Written only when changed, so that an unchanged language set compiles nothing again.
    if not os.path.exists(argv[2]) or open(argv[2], encoding="utf-8").read() != text:
        with open(argv[2], "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
