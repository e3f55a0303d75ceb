#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <optional>

#include "practice/logic/ranking.h"
#include "store/rankingorder.h"

namespace practice {

class MockTest;

/// Drawing of the cells of both grids, the test's question grid and the
/// ranking: every cell centred, the header included.
Qt::Alignment AdvStringGrid1GetAlignment(int row, int column);
/// The font colour of a cell (rows counted from 1 below the header): the
/// numbers of column 0 in RGB (71, 196, 255); nothing for the grid's own
/// colour.
std::optional<QColor> AdvStringGrid1GetCellColor(int row, int column);

/// The question grid of a running mock test (AdvStringGrid1): one row per
/// question with its number and its state mark ("*" open, empty answered,
/// "√" lime graded right, "X" red graded wrong), computed from the test, so
/// that a test of any length costs no memory per cell.
class TestGridModel : public QAbstractTableModel {
public:
    explicit TestGridModel(const MockTest& test, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Runs `change` (a new start of the test) as a reset of the grid.
    template <typename Change>
    void reset(Change&& change) {
        beginResetModel();
        change();
        endResetModel();
    }
    /// The mark of question `number` changed.
    void markChanged(int number);
    /// Every mark may have changed (the grading).
    void marksChanged();

private:
    const MockTest& m_test;
};

/// The listed results of the ranking page (AdvStringGrid2): for each result
/// its rank and its seven values as stored, then one empty row.
class RankingModel : public QAbstractTableModel {
public:
    explicit RankingModel(QObject* parent = nullptr);

    /// Lists `rows` (姓名, 题库, 完成数量, 成绩, 对题, 错题, 完成时间 each),
    /// ranked 1, 2, … in their order.
    void setRows(store::RankingRows rows);
    /// Results listed (the empty row not counted).
    int resultCount() const { return int(m_rows.size()); }
    /// The text of a cell: the rank in column 0, the stored values after it;
    /// empty in the last row.
    QString cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    store::RankingRows m_rows;
};

/// Sorting of the ranking by a header click: each column compares as its
/// sort style says (rankingColumnStyle), and blank cells come last in
/// either direction.
class RankingSortProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

}  // namespace practice
