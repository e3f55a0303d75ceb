#!/usr/bin/python3
"""Rewrites an xlsx workbook whose first sheet holds inline strings into the
layout Excel and LibreOffice write: every text in one shared string table
(each distinct text once), cells referring to it by index.

    shared_strings.py <in.xlsx> <out.xlsx>

Preparation for the import benchmark only; it is not timed.
"""
import re
import sys
import zipfile

CELL = re.compile(rb'<c ([^>]*?)t="inlineStr"([^>]*)><is><t(?: xml:space="preserve")?>(.*?)</t></is></c>', re.S)
SST_TYPE = b"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"
SST_REL = b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"


def main(src, dst):
    with zipfile.ZipFile(src) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    sheet_name = next(n for n in parts if n.startswith("xl/worksheets/") and n.endswith(".xml"))
    index = {}
    order = []

    def shared(m):
        text = m.group(3)
        i = index.get(text)
        if i is None:
            i = index[text] = len(order)
            order.append(text)
        return b'<c ' + m.group(1) + b't="s"' + m.group(2) + b'><v>' + str(i).encode() + b'</v></c>'

    parts[sheet_name] = CELL.sub(shared, parts[sheet_name])
    sst = [b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           b'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" uniqueCount="%d">' % len(order)]
    for text in order:
        preserve = b' xml:space="preserve"' if text[:1].isspace() or text[-1:].isspace() or b"\n" in text else b""
        sst.append(b"<si><t" + preserve + b">" + text + b"</t></si>")
    sst.append(b"</sst>")
    parts["xl/sharedStrings.xml"] = b"".join(sst)
    if b"sharedStrings" not in parts["[Content_Types].xml"]:
        parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
            b"</Types>", b'<Override PartName="/xl/sharedStrings.xml" ContentType="' + SST_TYPE + b'"/></Types>')
    rels = "xl/_rels/workbook.xml.rels"
    if b"sharedStrings" not in parts[rels]:
        parts[rels] = parts[rels].replace(
            b"</Relationships>",
            b'<Relationship Id="rIdShared" Type="' + SST_REL + b'" Target="sharedStrings.xml"/></Relationships>')
    with zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name, data in parts.items():
            z.writestr(name, data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
