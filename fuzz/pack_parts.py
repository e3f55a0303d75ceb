#!/usr/bin/python3
"""Turns an xlsx workbook into the entry-list input of fuzz_xlsx (see
fuzz_xlsx.cpp), leaving out the parts the reader never opens.

    fuzz/pack_parts.py book.xlsx > fuzz/corpus/xlsx/parts-book
"""
import sys
import zipfile

SKIP = ("docProps/", "xl/theme/", "xl/printerSettings/", "xl/media/")

with zipfile.ZipFile(sys.argv[1]) as z:
    out = sys.stdout.buffer
    for name in z.namelist():
        if name.startswith(SKIP):
            continue
        out.write(b"@@ " + name.encode() + b"\n" + z.read(name) + b"\n")
