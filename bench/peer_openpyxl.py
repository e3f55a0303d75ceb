#!/usr/bin/python3
"""The same jobs as bench_excel, done the usual Python way: openpyxl and sqlite3.

    peer_openpyxl.py export <db> <bank> <xlsx>           write-only workbook
    peer_openpyxl.py import <db> <bank> <xlsx> <sheet>   read-only workbook, one transaction

Prints one JSON line like bench_excel. Run with Debian's /usr/bin/python3.
"""
import json
import resource
import sqlite3
import sys
import time

COLUMNS = ["标识", "题目", "标准答案", "A", "B", "C", "D", "章节", "题型", "题目分析", "图片"]


def quoted(name):
    return "'" + name.replace("'", "''") + "'"


def export(db_path, bank, xlsx):
    import openpyxl
    con = sqlite3.connect(db_path)
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet()
    ws.append(COLUMNS)
    rows = 0
    for row in con.execute("SELECT " + ", ".join(COLUMNS) + " FROM " + quoted(bank)):
        ident = row[0]
        try:
            ident = int(ident or 0)
        except ValueError:
            ident = 0
        ws.append([ident] + ["" if v is None else str(v) for v in row[1:]])
        rows += 1
    wb.save(xlsx)
    return rows


def as_text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def import_(db_path, bank, xlsx, sheet):
    import openpyxl
    wb = openpyxl.load_workbook(xlsx, read_only=True)
    ws = wb[sheet]
    it = ws.iter_rows(values_only=True)
    header = [as_text(v) for v in next(it)]
    at = [header.index(c) for c in COLUMNS]
    con = sqlite3.connect(db_path)
    con.execute("CREATE TABLE IF NOT EXISTS " + quoted(bank) + " AS SELECT * FROM base WHERE 1=0")
    rows = 0
    with con:  # one transaction, emptying included
        con.execute("DELETE FROM " + quoted(bank))
        sql = "INSERT INTO " + quoted(bank) + " (" + ", ".join(COLUMNS) + ") VALUES (" + ", ".join("?" * 11) + ")"

        def values():
            nonlocal rows
            for row in it:
                rows += 1
                yield [as_text(row[i]) if i < len(row) else "" for i in at]

        con.executemany(sql, values())
    wb.close()
    return rows


def main():
    op = sys.argv[1]
    start = time.perf_counter()
    if op == "export":
        rows = export(*sys.argv[2:5])
    elif op == "import":
        rows = import_(*sys.argv[2:6])
    else:
        sys.exit(__doc__)
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(json.dumps({"op": op, "rows": rows, "seconds": round(seconds, 4), "peak_mb": round(peak, 1)}))


if __name__ == "__main__":
    main()
