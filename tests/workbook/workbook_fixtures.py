#!/usr/bin/python3
"""Workbooks written by other hands, and a second opinion on ours.

Run with Debian's /usr/bin/python3 (python3-openpyxl). Each command writes
one fixture or prints what openpyxl reads, as JSON, for the C++ tests.
"""
import datetime
import json
import re
import sys
import zipfile

HEADER = ["标识", "题目", "标准答案", "A", "B", "C", "D", "章节", "题型", "题目分析", "图片"]


def openpyxl_bank(path):
    """Shared strings, columns reordered with extras, a second sheet first in
    file order, numbers, a float 标识, a date, a truth value, an empty row."""
    import openpyxl
    wb = openpyxl.Workbook()
    notes = wb.active
    notes.title = "说明"
    notes["A1"] = "这一页不是题目"
    ws = wb.create_sheet("题库", 0)  # first tab, second sheet file
    order = ["备注", "题目", "A", "B", "C", "D", "标准答案", "标识", "章节", "题型", "题目分析", "图片", "日期"]
    ws.append(order)
    rows = [
        {"备注": "x", "题目": "1+1=?\n请选择", "A": "1", "B": 2, "C": "3", "D": "4", "标准答案": "B",
         "标识": 12, "章节": "第一章", "题型": "单选题", "题目分析": "因为 1+1=2", "图片": "数学\\12.jpg",
         "日期": datetime.date(2024, 3, 5)},
        {"题目": "真假", "A": True, "B": False, "标准答案": "A", "标识": 13.0, "章节": "默认", "题型": "判断题",
         "题目分析": "", "图片": "", "日期": datetime.datetime(2024, 3, 5, 8, 30, 0)},
        {},
        {"题目": "It's \"quoted\" & <b>", "标准答案": "ABD", "标识": 15, "A": 0.5, "B": -3, "C": 1e-3,
         "D": 12345678901, "题型": "多选题"},
    ]
    for r in rows:
        ws.append([r.get(k) for k in order])
    ws.cell(row=8, column=1).font = openpyxl.styles.Font(bold=True)  # styled but empty: not a used row
    wb.save(path)


def handmade(path):
    """Inline strings, rich text with phonetic runs, rows and cells without
    addresses, a prefixed namespace, an absolute relationship target, sheet
    files not in tab order, a formula with its cached value, escapes."""
    ct = ('<?xml version="1.0" encoding="UTF-8"?>'
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
          '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
          '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
          '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
          '</Types>')
    rels = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/>'
            '</Relationships>')
    wb = ('<?xml version="1.0"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
          'xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
          '<x:sheets><x:sheet name="甲$`表" sheetId="7" rel:id="b"/><x:sheet name="乙" sheetId="3" rel:id="a"/></x:sheets>'
          '</x:workbook>')
    wbrels = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
              '<Relationship Id="a" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
              '<Relationship Id="b" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>'
              '<Relationship Id="c" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="../xl/./sharedStrings.xml"/>'
              '</Relationships>')
    sst = ('<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
           '<si><t>共享</t></si>'
           '<si><r><t>漢</t></r><r><rPr><b/></rPr><t xml:space="preserve">字 </t></r>'
           '<rPh sb="0" eb="1"><t>かん</t></rPh><phoneticPr fontId="1"/></si>'
           '</sst>')
    head = "".join(f'<x:c t="inlineStr"><x:is><x:t>{h}</x:t></x:is></x:c>' for h in HEADER)
    sheet2 = ('<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              '<x:sheetData>'
              f'<x:row>{head}</x:row>'
              '<x:row>'
              '<x:c><x:v>7</x:v></x:c>'
              '<x:c t="s"><x:v>1</x:v></x:c>'
              '<x:c t="str"><x:f>"A"&amp;"B"</x:f><x:v>AB</x:v></x:c>'
              '<x:c t="inlineStr"><x:is><x:r><x:t>富</x:t></x:r><x:r><x:t>文本</x:t></x:r></x:is></x:c>'
              '<x:c><x:f>1+1</x:f><x:v>2</x:v></x:c>'
              '<x:c t="b"><x:v>1</x:v></x:c>'
              '<x:c t="e"><x:v>#DIV/0!</x:v></x:c>'
              '<x:c t="s"><x:v>0</x:v></x:c>'
              '<x:c t="inlineStr"><x:is><x:t>行一_x000D_\n行二 _x005F_x0041_</x:t></x:is></x:c>'
              '<x:c><x:v>1.5E-3</x:v></x:c>'
              '<x:c t="inlineStr"><x:is><x:t>&#x56FE;&lt;&amp;&gt;</x:t></x:is></x:c>'
              '</x:row>'
              '<x:row r="5"><x:c r="B5" t="inlineStr"><x:is><x:t>第五行</x:t></x:is></x:c></x:row>'
              '<x:row r="9"><x:c r="A9" s="0"/></x:row>'
              '</x:sheetData></x:worksheet>')
    sheet1 = ('<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>乙表</t></is></c></row></sheetData></worksheet>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", ct)
        z.writestr("_rels/.rels", rels)
        z.writestr("xl/workbook.xml", wb)
        z.writestr("xl/_rels/workbook.xml.rels", wbrels)
        z.writestr("xl/sharedStrings.xml", sst)
        z.writestr("xl/worksheets/sheet1.xml", sheet1)
        z.writestr("xl/worksheets/sheet2.xml", sheet2)


def existing(path):
    """A workbook someone has worked on: a bold header, columns after K, 20
    rows, a formula in A5 and L2 (both in the calculation chain), a second sheet."""
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "旧题"
    for c, h in enumerate(HEADER + ["备注", "来源"], start=1):
        ws.cell(row=1, column=c, value=h).font = openpyxl.styles.Font(bold=True)
    for r in range(2, 21):
        for c in range(1, 14):
            ws.cell(row=r, column=c, value=f"旧{r}-{c}")
    ws["A5"] = "=1+2"
    ws["L2"] = "=LEN(B2)"
    other = wb.create_sheet("保留")
    other["A1"] = "别动我"
    other["B2"] = 42
    wb.save(path)
    add_calc_chain(path, [("A5", 1), ("L2", None)])


def add_calc_chain(path, cells):
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    entries = "".join(f'<c r="{r}"' + (f' i="{i}"' if i else "") + "/>" for r, i in cells)
    parts["xl/calcChain.xml"] = ('<?xml version="1.0"?><calcChain xmlns="http://schemas.openxmlformats.org/'
                                 f'spreadsheetml/2006/main">{entries}</calcChain>').encode()
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        b"</Types>", b'<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-'
                     b'officedocument.spreadsheetml.calcChain+xml"/></Types>')
    parts["xl/_rels/workbook.xml.rels"] = parts["xl/_rels/workbook.xml.rels"].replace(
        b"</Relationships>", b'<Relationship Id="rIdCalc" Type="http://schemas.openxmlformats.org/officeDocument/'
                             b'2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in parts.items():
            z.writestr(n, data)


def formula_only(path):
    """A workbook whose only formula sits where the export writes."""
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws["B3"] = "=2*3"
    ws["A1"] = "旧"
    wb.save(path)
    add_calc_chain(path, [("B3", 1)])


def bomb(path):
    """A workbook whose shared string table unpacks to 600 MB of blanks."""
    handmade(path)
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for n, data in parts.items():
            if n != "xl/sharedStrings.xml":
                z.writestr(n, data)
        with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as f:
            f.write(b'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>')
            chunk = b" " * (1 << 20)
            for _ in range(600):
                f.write(chunk)
            f.write(b"</t></si></sst>")


def entity_bomb(path):
    handmade(path)
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    parts["xl/worksheets/sheet2.xml"] = (
        b'<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;">]>'
        b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
        b'<row><c t="inlineStr"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>')
    with zipfile.ZipFile(path, "w") as z:
        for n, data in parts.items():
            z.writestr(n, data)


def read(path):
    """Every sheet as openpyxl reads it: values, the dimension we wrote,
    the calculation chain and the styles of the first row."""
    import openpyxl
    wb = openpyxl.load_workbook(path)
    out = {"sheets": wb.sheetnames, "cells": {}, "bold": {}}
    for ws in wb.worksheets:
        rows = []
        for row in ws.iter_rows(values_only=True):
            rows.append([v if not isinstance(v, (datetime.date, datetime.datetime)) else v.isoformat() for v in row])
        out["cells"][ws.title] = rows
        out["bold"][ws.title] = [bool(c.font and c.font.b) for c in ws[1]] if ws.max_row >= 1 else []
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        first = wb.worksheets[0]
        book = z.read("xl/workbook.xml").decode("utf-8")
        rid = re.search(r'<(?:\w+:)?sheet\b[^>]*?\br:id="([^"]+)"', book).group(1)
        rels = z.read("xl/_rels/workbook.xml.rels").decode("utf-8")
        target = re.search(r'<Relationship\b[^>]*?Id="%s"[^>]*>' % re.escape(rid), rels).group(0)
        target = re.search(r'Target="([^"]+)"', target).group(1)
        target = target[1:] if target.startswith("/") else "xl/" + target
        sheet_xml = z.read(target).decode("utf-8")
        m = re.search(r'<(?:\w+:)?dimension ref="([^"]+)"', sheet_xml or "")
        out["dimension"] = m.group(1) if m else None
        out["calcChain"] = z.read("xl/calcChain.xml").decode() if "xl/calcChain.xml" in names else None
        out["types"] = z.read("[Content_Types].xml").decode()
        out["rels"] = z.read("xl/_rels/workbook.xml.rels").decode()
        out["first"] = first.title
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    command, target = sys.argv[1], sys.argv[2]
    {"openpyxl_bank": openpyxl_bank, "handmade": handmade, "existing": existing, "formula_only": formula_only,
     "bomb": bomb, "entity_bomb": entity_bomb, "read": read}[command](target)
