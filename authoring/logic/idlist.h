#pragma once

// The editor's ID list: one entry per row of the bank (IDs may repeat after
// "追加导入"), all of them or those a filter lets through. No widgets.

#include <QAbstractListModel>
#include <QList>
#include <functional>

#include "store/bank.h"

namespace authoring {

/// The entries of the ID list, each a row's 标识 and row id, in the order
/// the list shows them; the view shows the entries that the filter lets
/// through (every one while there is none). Positions called "full" count
/// every entry, "rows" count those shown.
class IdListModel : public QAbstractListModel {
    Q_OBJECT

public:
    /// The role under which data() gives an entry's row id.
    static constexpr int RowIdRole = Qt::UserRole + 1;
    using Accept = std::function<bool(const store::BankEntry&)>;

    explicit IdListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /// Replaces every entry and drops the filter.
    void setEntries(QList<store::BankEntry> entries);
    /// Shows the entries `accept` lets through; a null `accept` shows all.
    /// With `amongShown`, only the entries shown now are tested (the filter
    /// only narrows).
    void setFilter(Accept accept, bool amongShown = false);
    bool isFiltered() const { return bool(m_accept); }

    int total() const { return int(m_entries.size()); }
    const store::BankEntry& entry(int full) const { return m_entries[full]; }
    /// The full position of the entry shown at `row`.
    int fullAt(int row) const { return m_accept ? m_shown[row] : row; }
    /// Where the entry at full position `full` is shown, or -1.
    int rowOf(int full) const;
    /// The full position of the first entry with row id `rowid`, or -1.
    int fullOf(qint64 rowid) const;

    /// Inserts `entry` at full position `full` (shown if the filter lets it
    /// through); returns the row it is shown at, or -1.
    int insertEntry(int full, const store::BankEntry& entry);
    /// Removes the entry at full position `full`.
    void removeEntry(int full);
    /// The entry at `full` is now stored under another row id.
    void setRowid(int full, qint64 rowid) { m_entries[full].rowid = rowid; }

private:
    QList<store::BankEntry> m_entries;
    QList<int> m_shown;  // full positions, ascending; used while filtered
    Accept m_accept;
};

}  // namespace authoring
