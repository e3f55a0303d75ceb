#include "store/copy.h"

#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/dialect.h"
#include "store/engine.h"
#include "store/results.h"

namespace store {

CopyReport copyDatabase(Database& from, Database& to, const std::function<void(const QString& bank)>& progress) {
    const QStringList banks = Catalogue(from).banks();
    const Dialect& target = to.dialect();
    Transaction transaction(to);
    if (const QString lock = target.lockCatalogue(); !lock.isEmpty()) to.exec(lock);

    // Every name is checked before the first bank is made.
    const Catalogue existing(to);
    const int limit = target.maxNameBytes();
    for (const QString& bank : banks) {
        if (limit > 0 && bank.toUtf8().size() > limit)
            throw DbError(QStringLiteral("题库“%1”的名称有 %2 个字节,服务器最多只能保存 %3 个字节的名称。"
                                         "请先在出题端把它导出,换一个短一些的名称再导入。")
                              .arg(bank)
                              .arg(bank.toUtf8().size())
                              .arg(limit));
        if (const auto there = existing.find(bank))
            throw DbError(QStringLiteral("目标中已有题库“%1”,没有复制任何内容。").arg(*there));
    }

    CopyReport report;
    for (const QString& bank : banks) {
        if (progress) progress(bank);
        const QString table = target.table(bank);
        createBankTable(to, bank);
        BankReader rows{Bank(from, bank)};
        const auto insert = to.bulkInsert(table, columnNames());
        QStringList values;
        while (rows.next()) {
            values.clear();
            for (const Column column : kColumns)
                values << (column == Column::Id ? target.storedId(rows.text(column)) : rows.text(column));
            insert->add(values);
            ++report.questions;
        }
        insert->finish();
        ++report.banks;
    }

    Statement results = from.prepare(QStringLiteral("SELECT * FROM ") +
                                     from.dialect().ownTable(QStringLiteral("list")) + from.dialect().tableOrder());
    QList<int> at;
    for (const QString& column : resultColumns()) {
        at << results.columnIndex(column);
        if (at.last() < 0) throw DbError(QStringLiteral("表 list 缺少列“%1”").arg(column));
    }
    const auto insert = to.bulkInsert(target.ownTable(QStringLiteral("list")), resultColumns());
    QStringList values;
    while (results.step()) {
        values.clear();
        for (const int index : std::as_const(at)) values << results.text(index);
        insert->add(values);
        ++report.results;
    }
    insert->finish();
    transaction.commit();
    return report;
}

}  // namespace store
