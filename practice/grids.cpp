/*
 * Supplies the table models behind the question grid of a mock test and the ranking, and the
 * ranking's sort rule. Neither model stores display text: the test grid asks the MockTest for each
 * mark as the view paints, and the ranking reads its cells from the rows it was given. Alignment,
 * number colour and headers come from shared helpers. As the test grid keeps no copy, whoever
 * changes the test must report it through reset(), markChanged() or marksChanged() for the view to
 * follow.
 */
#include "practice/grids.h"

#include "practice/logic/mocktest.h"

namespace practice {

namespace {

const QColor kNumberColour(71, 196, 255);
const QColor kRightColour(0, 255, 0);
const QColor kWrongColour(255, 0, 0);

const char* const kRankingHeaders[] = {"序号", "姓名", "题库", "题量", "成绩", "对题", "错题", "用时"};
constexpr int kRankingColumns = 8;

/// What both grids answer alike: centred cells and the numbers' colour.
QVariant drawing(const QModelIndex& index, int role) {
    // Model rows start at 0, while these functions count the header as row 0, hence the + 1.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(AdvStringGrid1GetAlignment(index.row() + 1, index.column()));
    if (role == Qt::ForegroundRole) {
        if (const auto colour = AdvStringGrid1GetCellColor(index.row() + 1, index.column())) return *colour;
    }
    return {};
}

// The range check guards the array read, since `headers` is a bare pointer whose length is known
// only from `count`.
QVariant header(const char* const* headers, int count, int section, Qt::Orientation orientation, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= count) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(headers[section]);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AdvStringGrid1GetAlignment(0, section));
    return {};
}

const Qt::ItemFlags kCellFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;

}  // namespace

Qt::Alignment AdvStringGrid1GetAlignment(int, int) { return Qt::AlignCenter; }

std::optional<QColor> AdvStringGrid1GetCellColor(int row, int column) {
    if (row >= 1 && column == 0) return kNumberColour;
    return std::nullopt;
}

// Only a reference is kept, so the test must outlive the model.
TestGridModel::TestGridModel(const MockTest& test, QObject* parent) : QAbstractTableModel(parent), m_test(test) {}

// A valid parent is a cell, and cells of a table have no children, so the count is 0 there.
int TestGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_test.n(); }

int TestGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TestGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_test.n()) return {};
    const int number = index.row() + 1;
    if (index.column() == 0) {
        if (role == Qt::DisplayRole) return QString::number(number);
        return drawing(index, role);
    }
    const MockTest::Mark mark = m_test.mark(number);
    if (role == Qt::DisplayRole) {
        switch (mark) {
            case MockTest::Mark::Open:
                return QStringLiteral("*");
            case MockTest::Mark::Answered:
                return QString();
            case MockTest::Mark::Right:
                return QStringLiteral("√");
            case MockTest::Mark::Wrong:
                return QStringLiteral("X");
        }
    }
    // Open and answered questions fall through to drawing(), which has no colour for column 1 and
    // so leaves the view's own.
    if (role == Qt::ForegroundRole) {
        if (mark == MockTest::Mark::Right) return kRightColour;
        if (mark == MockTest::Mark::Wrong) return kWrongColour;
    }
    return drawing(index, role);
}

QVariant TestGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const headers[] = {"序号", "状态"};
    return header(headers, 2, section, orientation, role);
}

Qt::ItemFlags TestGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? kCellFlags : Qt::NoItemFlags;
}

// Questions count from 1 and rows from 0: question 5 repaints row 4, in the state column only.
void TestGridModel::markChanged(int number) {
    const QModelIndex cell = index(number - 1, 1);
    emit dataChanged(cell, cell);
}

void TestGridModel::marksChanged() {
    // With no questions there is no first or last cell to name, so nothing is emitted.
    if (m_test.n() > 0) emit dataChanged(index(0, 1), index(m_test.n() - 1, 1));
}

RankingModel::RankingModel(QObject* parent) : QAbstractTableModel(parent) {}

void RankingModel::setRows(store::RankingRows rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QString RankingModel::cell(int row, int column) const {
    // The extra last row has the index m_rows.size(), so it ends here and reads as empty.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= kRankingColumns) return {};
    if (column == 0) return QString::number(row + 1);
    // The rank takes column 0 without being stored, so the stored values sit one to the left:
    // column 4 (成绩) reads stored value 3. The rank comes from the source row, so it travels with
    // its result when the proxy sorts.
    return m_rows.cell(row, column - 1);
}

int RankingModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()) + 1; }

int RankingModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRankingColumns; }

QVariant RankingModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return cell(index.row(), index.column());
    return drawing(index, role);
}

QVariant RankingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return header(kRankingHeaders, kRankingColumns, section, orientation, role);
}

Qt::ItemFlags RankingModel::flags(const QModelIndex& index) const {
    return index.isValid() ? kCellFlags : Qt::NoItemFlags;
}

// The source model must be a RankingModel, as the cast is unchecked. The proxy reverses the
// comparison itself when descending, so the sort order is passed along to let blank cells stay
// last both ways.
bool RankingSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto* model = static_cast<const RankingModel*>(sourceModel());
    const int column = left.column();
    return rankingLessThan(model->cell(left.row(), column), model->cell(right.row(), column),
                           rankingColumnStyle(column), sortOrder());
}

}  // namespace practice
