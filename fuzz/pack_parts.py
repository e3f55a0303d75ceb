#!/usr/bin/python3
"""Turns an xlsx workbook or a Word document into the entry-list input of
fuzz_xlsx and fuzz_docx (see fuzz/packentries.h), leaving out the parts the
readers never open.

    fuzz/pack_parts.py book.xlsx > fuzz/corpus/xlsx/parts-book
    fuzz/pack_parts.py paper.docx > fuzz/corpus/docx/parts-paper
"""
import sys
import zipfile

SKIP = ("docProps/", "customXml/", "xl/theme/", "xl/printerSettings/", "xl/media/", "word/theme/",
        "word/fontTable.xml", "word/settings.xml", "word/webSettings.xml")

with zipfile.ZipFile(sys.argv[1]) as z:
    out = sys.stdout.buffer
    for name in z.namelist():
        if name.startswith(SKIP):
            continue
        out.write(b"@@ " + name.encode() + b"\n" + z.read(name) + b"\n")
