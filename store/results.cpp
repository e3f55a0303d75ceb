#include "store/results.h"

#include <algorithm>
#include <array>

#include "basics/text.h"
#include "store/database.h"
#include "store/dialect.h"
#include "store/rankingorder.h"

namespace store {

const QStringList& resultColumns() {
    static const QStringList columns{
        QStringLiteral("姓名"), QStringLiteral("题库"), QStringLiteral("完成数量"), QStringLiteral("成绩"),
        QStringLiteral("对题"), QStringLiteral("错题"), QStringLiteral("完成时间"),
    };
    return columns;
}

void Results::add(const ResultRow& row, const QString& key) const {
    const QString keyColumn = m_db.dialect().resultKeyColumn();
    const QString list = m_db.dialect().ownTable(QStringLiteral("list"));
    const bool keyed = !keyColumn.isEmpty() && !key.isEmpty();
    Statement insert = m_db.prepare(
        keyed ? QStringLiteral("insert into %3 (%1,%2) values(?,?,?,?,?,?,?,?) on conflict (%2) do nothing")
                    .arg(resultColumns().join(QLatin1Char(',')), keyColumn, list)
              : QStringLiteral("insert into ") + list + QStringLiteral(" (") + resultColumns().join(QLatin1Char(',')) +
                    QStringLiteral(") values(?,?,?,?,?,?,?)"));
    const QStringList values{
        basics::trim(row.name),     row.bank,
        QString::number(row.count), row.rating,
        QString::number(row.right), QString::number(row.wrong),
        basics::trim(row.elapsed),
    };
    for (int i = 0; i < values.size(); ++i) insert.bind(i + 1, values[i]);
    if (keyed) insert.bind(int(values.size()) + 1, key);
    insert.run();
}

RankingRows Results::ranking(RankingView view, const QString& name, int limit) const {
    // The limit holds once `list` has kLimitFrom rows of every student.
    const Dialect& dialect = m_db.dialect();
    const QString list = dialect.ownTable(QStringLiteral("list"));
    Statement count = m_db.prepare(QStringLiteral("SELECT count(*) FROM ") + list);
    const bool limited = count.step() && count.integer(0) >= kLimitFrom;
    // A short top list is sorted by the file (its top-N sort reads every row
    // but keeps only N); a long one is read unsorted and ranked in memory by
    // the same rules (RankingRows::rank), since sorting 100,000 rows in the
    // file costs several times reading them. Both give one order: the
    // storage class of each key tells numbers from text as ORDER BY does.
    const bool byFile = limited && limit <= kSortedByFileUpTo;
    QString sql =
        QStringLiteral("SELECT *,%1,%2,%3,%4 FROM %5")
            .arg(dialect.storageClass(QStringLiteral("完成数量")), dialect.storageClass(QStringLiteral("错题")),
                 dialect.storageClass(QStringLiteral("完成时间")), dialect.rowId(), list);
    if (view == RankingView::CurrentStudent) sql += QStringLiteral(" where 姓名=?");
    if (byFile)
        sql += QStringLiteral(" order by 完成数量 desc,错题,完成时间 asc") + dialect.rankingTieBreak(true) +
               QStringLiteral(" limit ?");
    Statement st = m_db.prepare(sql);
    int parameter = 1;
    if (view == RankingView::CurrentStudent) st.bind(parameter++, basics::trim(name));
    if (byFile) st.bind(parameter, qint64(std::max(limit, 0)));

    // The seven columns of a row, found once: `list` may have been made by
    // another tool with its columns in another order.
    std::array<int, RankingRows::kColumns> at{};
    for (int i = 0; i < RankingRows::kColumns; ++i) {
        at[size_t(i)] = st.columnIndex(resultColumns()[i]);
        if (at[size_t(i)] < 0) throw DbError(QStringLiteral("找不到字段 %1").arg(resultColumns()[i]));
    }
    const int keys = st.columnCount() - 4;

    RankingRows rows;
    while (st.step()) {
        std::array<QByteArrayView, RankingRows::kColumns> cells;
        for (int i = 0; i < RankingRows::kColumns; ++i) cells[size_t(i)] = st.utf8(at[size_t(i)]);
        rows.append(cells, {st.utf8(keys), st.utf8(keys + 1), st.utf8(keys + 2)}, st.integer(keys + 3));
    }
    if (!byFile) rows.rank(limited ? std::max(limit, 0) : -1);
    return rows;
}

void Results::clear(const QString& name) const {
    Statement st = m_db.prepare(QStringLiteral("delete FROM ") + m_db.dialect().ownTable(QStringLiteral("list")) +
                                QStringLiteral(" where 姓名=?"));
    st.bind(1, basics::trim(name));
    st.run();
}

QStringList Results::names() const {
    Statement st = m_db.prepare(
        m_db.dialect().distinctValues(QStringLiteral("姓名"), m_db.dialect().ownTable(QStringLiteral("list"))));
    QStringList names;
    while (st.step()) names << st.text(0);
    return names;
}

}  // namespace store
