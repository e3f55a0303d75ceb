#pragma once

// The search above the editor's ID list: the filter in force and the index
// it is answered from. No widgets.

#include <QList>
#include <QString>
#include <functional>

#include "authoring/logic/idlist.h"
#include "authoring/logic/search.h"
#include "store/bank.h"

namespace authoring {

/// The filter of the ID list and the bank's searchable texts, read at the
/// first search and then kept up to date by the editor's own changes.
class ListSearch {
public:
    using ReadRows = std::function<QList<store::StoredRow>()>;

    const SearchFilter& filter() const { return m_filter; }
    /// True when the next apply() of a filter that is not empty reads the
    /// bank first (the window shows a wait cursor meanwhile).
    bool needsRows() const { return !m_index.isBuilt(); }
    /// Shows in `ids` the entries `filter` lets through; the first search
    /// reads the bank's rows through `rows`. Returns false when `filter` is
    /// the one in force (nothing changed). Throws what `rows` throws.
    bool apply(const SearchFilter& filter, IdListModel& ids, const ReadRows& rows);
    /// Forgets the rows and the filter; the next search reads them again.
    void clear();

    /// A row stored or changed by the editor.
    void set(qint64 rowid, const store::Question& q);
    void remove(qint64 rowid);

    /// "共 N 题", or "找到 N 题(共 M 题)" while a filter is in force.
    static QString countText(const IdListModel& ids);

private:
    SearchIndex m_index;
    SearchFilter m_filter;
};

}  // namespace authoring
