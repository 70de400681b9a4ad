#!/usr/bin/env python3
"""Writes the ChoiceTable rows of the shipped parameter databases from the parameter descriptions.

Run once after a description changes, read the output by eye and commit it:
    tools/gen_choices.py            # rewrites the *_choices.sql files under data/
    tools/gen_choices.py --list     # prints every list found, for checking

The databases are built here in memory, stage by stage, exactly as data/CMakeLists.txt feeds
them (schema, then each parameter file followed by its choices file). A stage's choices file
holds only what the stage changes: the lists of its new parameters and of parameters whose
description it changed, after a DELETE of what the earlier stages left for them.

A list is the run of "N: name" items separated by ";" ("；" in Chinese) that a description starts
with or that follows a sentence; the last item ends at the first full stop. Items that give several
values one meaning ("10 to 13: ...") are passed over. A parameter is given
a list only when the English and the Chinese descriptions list the same numbers, all within its
limits ("Same choices as DI1 (F6.00)." borrows that parameter's list); digit-coded (MultiLimit)
parameters describe digits, not values, and get none.
"""
import argparse
import pathlib
import re
import sqlite3
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "data"
# (parameter file, its choices file), in the order data/CMakeLists.txt applies them.
STAGES = [
    ("Tovo200/base.sql", "Tovo200/base_choices.sql"),
    ("Tovo200/v0003.sql", "Tovo200/v0003_choices.sql"),
    ("Tovo300/v0001.sql", "Tovo300/v0001_choices.sql"),
]

EN_START = re.compile(r"(?:^|(?<=\. )|(?<=; ))(-?\d+): ")
CN_START = re.compile(r"(?:^|(?<=。)|(?<=；))(-?\d+)：")
EN_ITEM = re.compile(r"^(-?\d+): (.+)$", re.S)
CN_ITEM = re.compile(r"^(-?\d+)：(.+)$", re.S)
# "10 to 13: multi-speed terminals 1 to 4", "14, 15: ...": several values under one meaning. They
# get no name each (the number is shown) and the list goes on after them.
EN_GROUP = re.compile(r"^-?\d+(?: to |, )-?\d+: ")
CN_GROUP = re.compile(r"^-?\d+[～、]-?\d+：")


def parse(text, start, item, group, separator, full_stop):
    found = start.search(text)
    if not found:
        return None
    items = {}
    for piece in text[found.start():].split(separator):
        if group.match(piece.strip()):
            if full_stop(piece) >= 0:
                break
            continue
        m = item.match(piece.strip())
        if not m:
            break
        name = m.group(2)
        stop = full_stop(name)
        if stop >= 0:
            name = name[:stop]
        value = int(m.group(1))
        if value in items or not name.strip():
            return None
        items[value] = name.strip()
        if stop >= 0:
            break
    return items or None


def en_stop(name):
    m = re.search(r"\.(?:\s|$)", name)
    return m.start() if m else -1


def cn_stop(name):
    return name.find("。")


# "Same choices as DI1 (F6.00).": the list of the parameter named.
SAME_AS = re.compile(r"^Same choices as [^(]*\(F(\w)\.(\d+)\)\.$")


def choices_of(db, row):
    menu, param, en, cn, low, high, digits = row
    if digits:
        return None
    same = SAME_AS.match(en)
    if same:
        other = db.execute("SELECT p.MenuID, p.ParamID, p.ENDescription, p.CNDescription, p.Minimum, p.Maximum, "
                           "p.MultiLimit FROM ParameterTable AS p JOIN MenuTable AS m ON m.ID = p.MenuID "
                           "WHERE m.IDMap = ? AND p.ParamID = ?", (same.group(1), int(same.group(2)))).fetchone()
        if not other:
            print(f"skipped {menu}.{param}: it refers to a parameter that does not exist", file=sys.stderr)
            return None
        en, cn, digits = other[2], other[3], other[6]
        if digits or SAME_AS.match(en):
            return None
    en_items = parse(en, EN_START, EN_ITEM, EN_GROUP, "; ", en_stop)
    cn_items = parse(cn, CN_START, CN_ITEM, CN_GROUP, "；", cn_stop)
    if not en_items or not cn_items:
        return None
    if en_items.keys() != cn_items.keys():
        print(f"skipped {menu}.{param}: English lists {sorted(en_items)}, Chinese {sorted(cn_items)}", file=sys.stderr)
        return None
    if any(v < low or v > high for v in en_items):
        print(f"skipped {menu}.{param}: a listed value lies outside {low}..{high}", file=sys.stderr)
        return None
    return [(v, en_items[v], cn_items[v]) for v in sorted(en_items)]


def quote(text):
    return "'" + text.replace("'", "''") + "'"


def main():
    args = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    args.add_argument("--list", action="store_true", help="print the lists instead of writing files")
    listing = args.parse_args().list

    db = sqlite3.connect(":memory:")
    db.execute("PRAGMA foreign_keys = ON")
    db.executescript((DATA / "schema.sql").read_text(encoding="utf-8"))
    for source, target in STAGES:
        db.executescript((DATA / source).read_text(encoding="utf-8"))
        rows = db.execute("SELECT MenuID, ParamID, ENDescription, CNDescription, Minimum, Maximum, MultiLimit "
                          "FROM ParameterTable ORDER BY MenuID, ParamID").fetchall()
        changed = []
        for row in rows:
            wanted = choices_of(db, row) or []
            present = db.execute("SELECT Value, ENName, CNName FROM ChoiceTable WHERE MenuID = ? AND ParamID = ? "
                                 "ORDER BY Value", row[:2]).fetchall()
            if wanted != present:
                changed.append((row[0], row[1], bool(present), wanted))
        lines = [f"-- Named values of the parameters that {source} adds or redescribes; written by",
                 "-- tools/gen_choices.py from the descriptions. Columns: MenuID, ParamID, Value, ENName, CNName.", ""]
        count = 0
        for menu, param, had, wanted in changed:
            if had:
                lines.append(f"DELETE FROM ChoiceTable WHERE MenuID = {menu} AND ParamID = {param};")
            if wanted:
                count += 1
                values = ",\n".join(f"    ({menu}, {param}, {v}, {quote(en)}, {quote(cn)})" for v, en, cn in wanted)
                lines.append(f"INSERT INTO ChoiceTable VALUES\n{values};")
            if listing:
                print(f"{target}: {menu}.{param}: " + "; ".join(f"{v}={en}|{cn}" for v, en, cn in wanted))
        text = "\n".join(lines) + "\n"
        db.executescript(text)
        total = db.execute("SELECT count(DISTINCT MenuID * 256 + ParamID) FROM ChoiceTable").fetchone()[0]
        print(f"{target}: {count} lists written; the database after it has {total} parameters with a list",
              file=sys.stderr)
        if not listing:
            (DATA / target).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
