#pragma once
// A workbook as openpyxl's write-only mode (and many other generators) writes
// it: without a <dimension> element, so a reader learns how many rows it
// holds only at its end. Written through /usr/bin/python3.

#include <QProcess>
#include <QString>

#include "store/question.h"

namespace fixture {

/// Writes the sheet "Sheet1" of `path`: the eleven column names, then `rows`
/// questions numbered from 1. Returns "" or why it cannot be written here
/// (python3-openpyxl missing), as a reason to skip.
inline QString writeWithoutDimension(const QString& path, int rows) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys\n"
                            "try:\n"
                            "    import openpyxl\n"
                            "except ImportError:\n"
                            "    sys.exit(3)\n"
                            "wb = openpyxl.Workbook(write_only=True)\n"
                            "ws = wb.create_sheet('Sheet1')\n"
                            "ws.append(sys.argv[3].split(','))\n"
                            "for i in range(1, int(sys.argv[2]) + 1):\n"
                            "    ws.append([i, '第%d题的题目' % i, 'A', '甲', '乙', '丙', '丁', '第一章', '单选题', "
                            "'分析', ''])\n"
                            "wb.save(sys.argv[1])\n"),
             path, QString::number(rows), store::columnNames().join(QLatin1Char(','))});
    if (!p.waitForFinished(120000)) return QStringLiteral("python3 did not finish");
    if (p.exitCode() == 3) return QStringLiteral("python3-openpyxl is not installed");
    if (p.exitCode() != 0) return QStringLiteral("openpyxl failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString();
}

}  // namespace fixture
