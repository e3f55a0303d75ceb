#!/usr/bin/python3
"""A Word document made by another program than ours (python-docx, on Word's
default template) for the Word reader's test:

    docx_fixtures.py <out.docx> <picture.png>

Exits with 3 when python-docx is missing."""
import sys

try:
    import docx
    from docx.shared import Cm
except ImportError:
    sys.exit(3)

out, picture = sys.argv[1], sys.argv[2]
d = docx.Document()
d.add_paragraph("期中测验")

p = d.add_paragraph("水的化学式是H", style="List Number")
p.add_run("2").font.subscript = True
p.add_run("O吗?")
d.add_paragraph("答案:对")

d.add_paragraph("下列属于哺乳动物的是", style="List Number")
table = d.add_table(rows=2, cols=2)
for row, cells in zip(table.rows, (("A.鲸", "B.鲨鱼"), ("C.海豚", "D.海龟"))):
    for cell, text in zip(row.cells, cells):
        cell.text = text
d.add_paragraph("答案:AC")
d.add_paragraph("解析:鲸和海豚用肺呼吸。")

p = d.add_paragraph("看图,图中是什么颜色?", style="List Number")
p.add_run().add_picture(picture, width=Cm(2))
d.add_paragraph("A.红 B.蓝 C.绿 D.黄")
d.add_paragraph("答案:B")
d.save(out)
