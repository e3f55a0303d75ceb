/*
 * Decides whether a question passes a search by comparing texts folded to one width and case.
 * SearchIndex folds each question when it is stored, and Prepared folds the query once, so
 * matches() only compares. Chapters and types are kept as positions in m_values, which the rows
 * share.
 */
#include "authoring/logic/search.h"

namespace authoring {

namespace {

// The query without control characters: the index separates fields by NUL.
QString cleanQuery(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x20) out.append(c);
    }
    return searchFolded(out);
}

}  // namespace

QString searchFolded(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        char16_t u = c.unicode();
        // The full-width forms lie 0xFEE0 above ASCII: U+FF21 becomes 0x41, 'A', which the later
        // case step turns into 'a'. The width step must therefore come first.
        if (u >= 0xFF01 && u <= 0xFF5E)
            u = char16_t(u - 0xFEE0);
        else if (u == 0x3000)
            u = u' ';
        if (u >= u'A' && u <= u'Z') u = char16_t(u + (u'a' - u'A'));
        c = QChar(u);
    }
    return folded;
}

bool SearchFilter::isEmpty() const { return cleanQuery(text).isEmpty() && !chapter && !type; }

bool SearchFilter::narrows(const SearchFilter& wider) const {
    // Any row containing "abc" also contains "ab", so "abc" narrows "ab". Setting a chapter where
    // `wider` has none gives false, which merely costs a full search.
    return chapter == wider.chapter && type == wider.type && cleanQuery(text).contains(cleanQuery(wider.text));
}

SearchIndex::Prepared::Prepared(const SearchFilter& filter)
    : m_text(cleanQuery(filter.text)),
      m_matcher(m_text),
      m_chapter(filter.chapter),
      m_type(filter.type),
      m_all(filter.isEmpty()) {}

void SearchIndex::build(const QList<store::StoredRow>& rows) {
    clear();
    m_rows.reserve(rows.size());
    for (const store::StoredRow& row : rows) set(row.rowid, row.question);
    m_built = true;
}

void SearchIndex::clear() {
    m_rows.clear();
    m_valueIds.clear();
    m_values.clear();
    m_built = false;
}

// An id is an index into m_values, so values are only appended; remove() leaves them, and clear()
// drops them together with the rows.
int SearchIndex::intern(const QString& value) {
    const auto known = m_valueIds.constFind(value);
    if (known != m_valueIds.cend()) return *known;
    const int id = int(m_values.size());
    m_values << value;
    m_valueIds.insert(value, id);
    return id;
}

void SearchIndex::set(qint64 rowid, const store::Question& q) {
    // NUL keeps a match from running across two fields, since cleanQuery() removes it from every
    // query.
    const QChar separator(0);
    QString text = q.stem;
    for (const QString& option : q.options) text += separator + option;
    text += separator + q.analysis;
    m_rows.insert(rowid, {searchFolded(text), intern(q.chapter), intern(q.type)});
}

void SearchIndex::remove(qint64 rowid) { m_rows.remove(rowid); }

bool SearchIndex::matches(qint64 rowid, const Prepared& filter) const {
    if (filter.m_all) return true;
    const auto row = m_rows.constFind(rowid);
    if (row == m_rows.cend()) return false;
    if (filter.m_chapter && m_values[row->chapter] != *filter.m_chapter) return false;
    if (filter.m_type && m_values[row->type] != *filter.m_type) return false;
    return filter.m_text.isEmpty() || filter.m_matcher.indexIn(row->text) >= 0;
}

}  // namespace authoring
