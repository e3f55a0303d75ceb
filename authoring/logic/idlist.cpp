/*
 * Feeds a Qt list view from a full list of entries plus an optional filter, whose result is kept
 * as ascending full positions. data() turns a row into a full position, and rowOf() turns it back
 * by a binary search that relies on that order. Edits take full positions and keep both lists in
 * step, telling the view just about the rows it can see.
 */
#include "authoring/logic/idlist.h"

#include <algorithm>

namespace authoring {

IdListModel::IdListModel(QObject* parent) : QAbstractListModel(parent) {}

int IdListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return int(m_accept ? m_shown.size() : m_entries.size());
}

QVariant IdListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const store::BankEntry& e = m_entries[fullAt(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) return e.id;
    if (role == RowIdRole) return e.rowid;
    return {};
}

void IdListModel::setEntries(QList<store::BankEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    m_shown.clear();
    m_accept = nullptr;
    endResetModel();
}

void IdListModel::setFilter(Accept accept, bool amongShown) {
    beginResetModel();
    if (!accept) {
        m_shown.clear();
    } else {
        QList<int> shown;
        if (amongShown && m_accept) {
            for (const int full : std::as_const(m_shown))
                if (accept(m_entries[full])) shown << full;
        } else {
            for (int full = 0; full < m_entries.size(); ++full)
                if (accept(m_entries[full])) shown << full;
        }
        m_shown = std::move(shown);
    }
    // Moved in last, because the loops above still call the parameter and the old filter decides
    // whether m_shown can be reused.
    m_accept = std::move(accept);
    endResetModel();
}

int IdListModel::rowOf(int full) const {
    if (full < 0 || full >= m_entries.size()) return -1;
    if (!m_accept) return full;
    const auto it = std::lower_bound(m_shown.cbegin(), m_shown.cend(), full);
    return it != m_shown.cend() && *it == full ? int(it - m_shown.cbegin()) : -1;
}

int IdListModel::fullOf(qint64 rowid) const {
    for (int full = 0; full < m_entries.size(); ++full)
        if (m_entries[full].rowid == rowid) return full;
    return -1;
}

int IdListModel::insertEntry(int full, const store::BankEntry& entry) {
    full = std::clamp(full, 0, int(m_entries.size()));
    if (!m_accept) {
        beginInsertRows({}, full, full);
        m_entries.insert(full, entry);
        endInsertRows();
        return full;
    }
    m_entries.insert(full, entry);
    const auto at = std::lower_bound(m_shown.begin(), m_shown.end(), full);
    // With m_shown {1, 4, 6}, an entry inserted at 4 shifts it to {1, 5, 7}; if the filter accepts
    // the entry, 4 goes in at row 1, giving {1, 4, 5, 7}.
    for (auto it = at; it != m_shown.end(); ++it) ++*it;
    if (!m_accept(entry)) return -1;
    const int row = int(at - m_shown.begin());
    beginInsertRows({}, row, row);
    m_shown.insert(row, full);
    endInsertRows();
    return row;
}

void IdListModel::removeEntry(int full) {
    if (full < 0 || full >= m_entries.size()) return;
    // Looked up before the removal, while positions still match: taking 4 out of {1, 4, 6} finds
    // row 1 and leaves {1, 5}.
    const int row = rowOf(full);
    if (row >= 0) beginRemoveRows({}, row, row);
    m_entries.removeAt(full);
    if (m_accept) {
        if (row >= 0) m_shown.removeAt(row);
        for (int& shown : m_shown)
            if (shown > full) --shown;
    }
    if (row >= 0) endRemoveRows();
}

}  // namespace authoring
