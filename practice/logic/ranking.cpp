#include "practice/logic/ranking.h"

#include <algorithm>
#include <numeric>

namespace practice {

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

QList<int> sortedOrder(const QList<QStringList>& rows, int column, SortStyle style, bool ascending) {
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    const auto cell = [&](int row) { return column < rows[row].size() ? rows[row][column].trimmed() : QString(); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QString x = cell(a);
        const QString y = cell(b);
        if (x.isEmpty() || y.isEmpty()) return !x.isEmpty() && y.isEmpty();
        int c = 0;
        if (style == SortStyle::Numeric) {
            const double u = x.toDouble();
            const double v = y.toDouble();
            c = u < v ? -1 : (u > v ? 1 : 0);
        } else {
            c = x.compare(y);
        }
        return ascending ? c < 0 : c > 0;
    });
    return order;
}

}  // namespace practice
