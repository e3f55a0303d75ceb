/*
 * Answers a search by handing the ID list a filter that looks up an entry's row id in a text
 * index. The index is built from the bank at the first search that is not empty, and set() and
 * remove() then keep it current.
 */
#include "authoring/logic/listsearch.h"

#include <memory>

namespace authoring {

bool ListSearch::apply(const SearchFilter& filter, IdListModel& ids, const ReadRows& rows) {
    if (filter == m_filter) return false;
    if (filter.isEmpty()) {
        ids.setFilter(nullptr);
    } else {
        if (!m_index.isBuilt()) m_index.build(rows());
        const bool narrower = ids.isFiltered() && filter.narrows(m_filter);
        auto prepared = std::make_shared<SearchIndex::Prepared>(filter);
        // The model keeps this filter and calls it again in insertEntry(), so this object must
        // outlive it.
        ids.setFilter(
            [this, prepared](const store::BankEntry& entry) { return m_index.matches(entry.rowid, *prepared); },
            narrower);
    }
    m_filter = filter;
    return true;
}

void ListSearch::clear() {
    m_index.clear();
    m_filter = {};
}

void ListSearch::set(qint64 rowid, const store::Question& q) {
    if (m_index.isBuilt()) m_index.set(rowid, q);
}

void ListSearch::remove(qint64 rowid) { m_index.remove(rowid); }

QString ListSearch::countText(const IdListModel& ids) {
    return ids.isFiltered() ? QStringLiteral("找到 %1 题(共 %2 题)").arg(ids.rowCount()).arg(ids.total())
                            : QStringLiteral("共 %1 题").arg(ids.total());
}

}  // namespace authoring
