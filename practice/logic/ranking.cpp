#include "practice/logic/ranking.h"

#include <algorithm>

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
