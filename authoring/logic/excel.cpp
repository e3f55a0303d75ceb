#include "authoring/logic/excel.h"

#include <QFileInfo>
#include <array>

#include "basics/text.h"
#include "workbook/workbook.h"

namespace authoring {

using store::Column;

void exportBank(const store::Bank& bank, const QString& path, const std::function<void(int rows)>& progress) {
    if (QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        throw workbook::Error(QStringLiteral("不能导出为Excel 97-2003格式(.xls),请选择扩展名为.xlsx的文件"));
    // Reading first means an unknown bank fails before any file is made. The
    // rows are read from a copy taken at once: writing the workbook takes far
    // longer, and the other program's results must not wait for it.
    store::BankReader rows(bank, store::ReadFrom::Snapshot);

    // What an export killed while writing left beside the workbook goes now.
    workbook::removeLeftovers(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) workbook::createWorkbook(path);
    workbook::FirstSheetUpdate book(path);
    for (const Column column : store::kColumns) book.setText(0, int(column), store::columnName(column));
    int r = 1;
    while (rows.next()) {
        book.setNumber(r, 0, rows.number(Column::Id));
        for (const Column column : store::kColumns) {
            if (column != Column::Id) book.setText(r, int(column), rows.text(column));
        }
        if (progress) progress(r);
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
        if (withoutQuoting(name) == listed || basics::trim(withoutQuoting(name)) == basics::trim(listed)) return name;
    throw workbook::Error(QStringLiteral("工作簿中没有名为“%1”的工作表").arg(listed));
}

int importSheet(store::Catalogue catalogue, const QString& path, const QString& sheet, const QString& target,
                ImportMode mode, const ImportProgress& progress, const std::function<void(int written)>& written) {
    // The name may differ from the bank in letter case: the rows go to the
    // table it names, addressed by its stored name.
    const std::optional<store::Bank> bank = catalogue.open(target);
    if (!bank) throw workbook::Error(QStringLiteral("“%1”不是已有的题库").arg(target));
    if (sheet.isEmpty()) throw workbook::Error(QStringLiteral("请选择要导入的Sheet表"));

    workbook::SheetReader reader(path, realSheetName(path, sheet));
    std::array<int, store::kColumnCount> at{};
    QStringList missing;
    const QStringList& names = reader.columnNames();
    for (const Column column : store::kColumns) {
        int& cell = at[size_t(column)];
        cell = -1;
        for (int c = 0; c < names.size() && cell < 0; ++c)
            if (basics::trim(names[c]) == store::columnName(column)) cell = c;
        if (cell < 0) missing << store::columnName(column);
    }
    if (!missing.isEmpty())
        throw workbook::Error(
            QStringLiteral("工作表“%1”的第一行缺少列:%2").arg(sheet, missing.join(QStringLiteral("、"))));

    // The rows are read first and written after: reading holds no lock on
    // the database, the writing alone does.
    store::BankImport import(*bank, mode);
    store::Question question;
    while (reader.next()) {
        for (const Column column : store::kColumns) question.setValue(column, reader.text(at[size_t(column)]));
        import.add(question);
        if (progress) progress(reader.recNo(), reader.recordCount());
    }
    if (progress) progress(reader.recNo(), reader.recordCount());
    import.commit(written);
    return reader.recNo();
}

QString errorText(const std::exception& error) {
    if (auto* e = dynamic_cast<const workbook::Error*>(&error)) return e->message();
    if (auto* e = dynamic_cast<const store::DbError*>(&error)) return e->message();
    return QString::fromUtf8(error.what());
}

}  // namespace authoring
