#include "practice/logic/ranking.h"

#include <algorithm>

#include "store/database.h"
#include "store/sqltext.h"

namespace practice {

namespace {

const QStringList kResultColumns{
    QStringLiteral("姓名"), QStringLiteral("题库"), QStringLiteral("完成数量"), QStringLiteral("成绩"),
    QStringLiteral("对题"), QStringLiteral("错题"), QStringLiteral("完成时间"),
};

}  // namespace

QString rankingSql(RankingView view, bool limited) {
    QString sql = QStringLiteral("SELECT * FROM list ");
    if (view == RankingView::CurrentStudent) sql += QStringLiteral("where 姓名=? ");
    sql += QStringLiteral("order by 完成数量 desc,错题,完成时间 asc");
    if (limited) sql += QStringLiteral(",rowid asc limit ?");
    return sql;
}

QList<QStringList> rankingRows(store::Database& db, RankingView view, const QString& name, int limit) {
    const bool limited = db.query(QStringLiteral("SELECT count(*) FROM list ")).firstInt() >= kRankingLimitFrom;

    store::Statement st = db.prepare(rankingSql(view, limited));
    int parameter = 1;
    if (view == RankingView::CurrentStudent) st.bind(parameter++, store::trim(name));
    if (limited) st.bind(parameter, qint64(limit));

    QList<int> columnOf;
    for (const QString& column : kResultColumns) {
        int found = -1;
        for (int i = 0; i < st.columnCount(); ++i) {
            if (st.columnName(i) == column) found = i;
        }
        if (found < 0) throw store::DbError(QStringLiteral("找不到字段 %1").arg(column));
        columnOf.append(found);
    }

    QList<QStringList> rows;
    while (st.step()) {
        QStringList row;
        for (int index : std::as_const(columnOf)) row.append(st.text(index));
        rows.append(row);
    }
    return rows;
}

void clearResults(store::Database& db, const QString& name) {
    store::Statement st = db.prepare(QStringLiteral("delete FROM list where 姓名=?"));
    st.bind(1, store::trim(name));
    st.run();
}

SortStyle rankingColumnStyle(int column) {
    // 序号, 成绩, 对题 and 错题 compare as numbers; 题量 sorts as text, as it
    // always has on this page.
    switch (column) {
        case 0:
        case 4:
        case 5:
        case 6:
            return SortStyle::Numeric;
        default:
            return SortStyle::Text;
    }
}

bool rankingLessThan(const QString& left, const QString& right, SortStyle style, Qt::SortOrder order) {
    const QString x = left.trimmed();
    const QString y = right.trimmed();
    if (x.isEmpty() || y.isEmpty()) {
        const bool blankLast = !x.isEmpty() && y.isEmpty();
        const bool blankFirst = x.isEmpty() && !y.isEmpty();
        return order == Qt::AscendingOrder ? blankLast : blankFirst;
    }
    if (style == SortStyle::Numeric) return x.toDouble() < y.toDouble();
    return x < y;
}

}  // namespace practice
