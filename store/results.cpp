#include "store/results.h"

#include "store/database.h"
#include "store/dialect.h"
#include "store/sqltext.h"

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
    const bool keyed = !keyColumn.isEmpty() && !key.isEmpty();
    Statement insert = m_db.prepare(
        keyed ? QStringLiteral("insert into list (%1,%2) values(?,?,?,?,?,?,?,?) on conflict (%2) do nothing")
                    .arg(resultColumns().join(QLatin1Char(',')), keyColumn)
              : QStringLiteral("insert into list (") + resultColumns().join(QLatin1Char(',')) +
                    QStringLiteral(") values(?,?,?,?,?,?,?)"));
    const QStringList values{
        trim(row.name),      row.bank,
        QString::number(row.count), row.rating,
        QString::number(row.right), QString::number(row.wrong),
        trim(row.elapsed),
    };
    for (int i = 0; i < values.size(); ++i) insert.bind(i + 1, values[i]);
    if (keyed) insert.bind(int(values.size()) + 1, key);
    insert.run();
}

QList<QStringList> Results::ranking(RankingView view, const QString& name, int limit) const {
    Statement count = m_db.prepare(QStringLiteral("SELECT count(*) FROM list"));
    const bool limited = count.step() && count.integer(0) >= kLimitFrom;

    QString sql = QStringLiteral("SELECT * FROM list ");
    if (view == RankingView::CurrentStudent) sql += QStringLiteral("where 姓名=? ");
    sql += QStringLiteral("order by 完成数量 desc,错题,完成时间 asc") + m_db.dialect().rankingTieBreak(limited);
    if (limited) sql += QStringLiteral(" limit ?");
    Statement st = m_db.prepare(sql);
    int parameter = 1;
    if (view == RankingView::CurrentStudent) st.bind(parameter++, trim(name));
    if (limited) st.bind(parameter, qint64(limit));

    // The seven columns of a row, found once: `list` may have been made by
    // another tool with its columns in another order.
    QList<int> at;
    for (const QString& column : resultColumns()) {
        at << st.columnIndex(column);
        if (at.last() < 0) throw DbError(QStringLiteral("找不到字段 %1").arg(column));
    }

    QList<QStringList> rows;
    while (st.step()) {
        QStringList row;
        row.reserve(at.size());
        for (const int index : std::as_const(at)) row.append(st.text(index));
        rows.append(row);
    }
    return rows;
}

void Results::clear(const QString& name) const {
    Statement st = m_db.prepare(QStringLiteral("delete FROM list where 姓名=?"));
    st.bind(1, trim(name));
    st.run();
}

QStringList Results::names() const {
    Statement st = m_db.prepare(m_db.dialect().distinctValues(QStringLiteral("姓名"), QStringLiteral("list")));
    QStringList names;
    while (st.step()) names << st.text(0);
    return names;
}

}  // namespace store
