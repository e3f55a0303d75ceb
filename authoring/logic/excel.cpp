#include "authoring/logic/excel.h"

#include "workbook/workbook.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/sqltext.h"

#include <QFileInfo>

#include <array>

namespace authoring {

const QStringList& bankColumns() {
    static const QStringList columns = {
        QStringLiteral("标识"), QStringLiteral("题目"), QStringLiteral("标准答案"), QStringLiteral("A"),
        QStringLiteral("B"),    QStringLiteral("C"),    QStringLiteral("D"),        QStringLiteral("章节"),
        QStringLiteral("题型"), QStringLiteral("题目分析"), QStringLiteral("图片")};
    return columns;
}

void exportBank(store::Database& db, const QString& bank, const QString& path) {
    if (QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        throw workbook::Error(QStringLiteral("不能导出为Excel 97-2003格式(.xls),请选择扩展名为.xlsx的文件"));
    // Preparing first means an unknown bank fails before any file is made.
    store::Statement rows = db.prepare(QStringLiteral("SELECT * FROM ") + store::quoted(bank));
    const QStringList& columns = bankColumns();
    std::array<int, 11> at{};
    for (int i = 0; i < columns.size(); ++i) {
        at[size_t(i)] = -1;
        for (int c = 0; c < rows.columnCount(); ++c)
            if (rows.columnName(c) == columns[i]) at[size_t(i)] = c;
        if (at[size_t(i)] < 0)
            throw workbook::Error(QStringLiteral("题库“%1”缺少列“%2”").arg(bank, columns[i]));
    }

    // What an export killed while writing left beside the workbook goes now.
    workbook::removeLeftovers(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) workbook::createWorkbook(path);
    workbook::FirstSheetUpdate book(path);
    for (int c = 0; c < columns.size(); ++c) book.setText(0, c, columns[c]);
    int r = 1;
    while (rows.step()) {
        book.setNumber(r, 0, rows.integer(at[0]));
        for (int c = 1; c < columns.size(); ++c) book.setText(r, c, rows.text(at[size_t(c)]));
        ++r;
    }
    book.save();
}

static QString withoutQuoting(QString name) {
    name.remove(QLatin1Char('$'));
    name.remove(QLatin1Char('`'));
    return name;
}

QStringList worksheetNames(const QString& path) {
    QStringList names;
    for (const QString& name : workbook::sheetNames(path)) names << withoutQuoting(name);
    return names;
}

// The list shows names without "$" and "`", so the worksheet is found again
// through that form; an exact name wins.
static QString realSheetName(const QString& path, const QString& listed) {
    const QStringList names = workbook::sheetNames(path);
    if (names.contains(listed)) return listed;
    for (const QString& name : names)
        if (withoutQuoting(name) == listed || store::trim(withoutQuoting(name)) == store::trim(listed)) return name;
    throw workbook::Error(QStringLiteral("工作簿中没有名为“%1”的工作表").arg(listed));
}

int importSheet(store::Database& db, const QString& path, const QString& sheet, const QString& target,
                ImportMode mode, const ImportProgress& progress) {
    // The name may differ from the bank in letter case: the rows go to the
    // table it names, addressed by its stored name.
    const auto found = store::findBank(db, target);
    if (!found) throw workbook::Error(QStringLiteral("“%1”不是已有的题库").arg(target));
    const QString& bank = *found;
    if (sheet.isEmpty()) throw workbook::Error(QStringLiteral("请选择要导入的Sheet表"));

    workbook::SheetReader reader(path, realSheetName(path, sheet));
    const QStringList& columns = bankColumns();
    std::array<int, 11> at{};
    QStringList missing;
    for (int i = 0; i < columns.size(); ++i) {
        at[size_t(i)] = -1;
        const QStringList& names = reader.columnNames();
        for (int c = 0; c < names.size() && at[size_t(i)] < 0; ++c)
            if (store::trim(names[c]) == columns[i]) at[size_t(i)] = c;
        if (at[size_t(i)] < 0) missing << columns[i];
    }
    if (!missing.isEmpty())
        throw workbook::Error(QStringLiteral("工作表“%1”的第一行缺少列:%2").arg(sheet, missing.join(QStringLiteral("、"))));

    store::Transaction transaction(db);
    if (mode == ImportMode::EmptyFirst) db.exec(QStringLiteral("DELETE FROM ") + store::quoted(bank));
    store::Statement insert = db.prepare(QStringLiteral("INSERT INTO ") + store::quoted(bank) +
                                         QStringLiteral(" (标识, 题目, 标准答案, A, B, C, D, 章节, 题型, 题目分析, 图片)"
                                                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    while (reader.next()) {
        for (int i = 0; i < columns.size(); ++i) insert.bind(i + 1, reader.text(at[size_t(i)]));
        insert.run();
        insert.reset();
        if (progress) progress(reader.recNo(), reader.recordCount());
    }
    transaction.commit();
    if (progress) progress(reader.recNo(), reader.recordCount());
    return reader.recNo();
}

QString errorText(const std::exception& error) {
    if (auto* e = dynamic_cast<const workbook::Error*>(&error)) return e->message();
    if (auto* e = dynamic_cast<const store::DbError*>(&error)) return e->message();
    return QString::fromUtf8(error.what());
}

}  // namespace authoring
