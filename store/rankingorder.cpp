/*
 * Sorts ranking rows in memory the way SQLite's ORDER BY would. append() decodes a row's cells
 * into one shared buffer and builds its three sort keys from the decoded text and the storage
 * classes. rank() then sorts a list of row indices with before(), which relies on compareKeys(),
 * and cells are read through that list.
 */
#include "store/rankingorder.h"

#include <algorithm>

namespace store {

namespace {

// UTF-16 code units in code-point order: the surrogates (U+D800–U+DFFF,
// which stand for code points above U+FFFF) go after U+E000–U+FFFF.
int codePointOrder(char16_t unit) {
    // U+E000–U+FFFF moves down to 0xD800–0xF7FF and the surrogates up to 0xF800–0xFFFF, so no two
    // units share a place: U+FF21 gives 0xF721, below the 0xF83D of a leading 0xD83D.
    if (unit >= 0xE000) return unit - 0x800;
    if (unit >= 0xD800) return unit + 0x2000;
    return unit;
}

int compareByCodePoint(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) return codePointOrder(x) < codePointOrder(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T>
int threeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

SortKey SortKey::from(QByteArrayView storageClass, QStringView text) {
    SortKey k;
    if (storageClass == "integer") {
        k.kind = Kind::Number;
        k.isInteger = true;
        k.integer = text.toLongLong();
    } else if (storageClass == "real") {
        k.kind = Kind::Number;
        k.real = text.toDouble();
    } else if (storageClass == "text") {
        k.kind = Kind::Text;
    } else if (storageClass == "blob") {
        k.kind = Kind::Blob;
    }
    return k;
}

int compareKeys(const SortKey& a, QStringView aText, const SortKey& b, QStringView bText) {
    // The enumerators' values are the sort order, so reordering Kind would change the ranking: the
    // number 5 comes before the text "5".
    if (a.kind != b.kind) return threeWay(int(a.kind), int(b.kind));
    switch (a.kind) {
        case SortKey::Kind::Null:
            return 0;
        case SortKey::Kind::Number:
            // Kept apart so that integers compare exactly; as doubles, 9007199254740993 and
            // 9007199254740992 would be equal.
            if (a.isInteger && b.isInteger) return threeWay(a.integer, b.integer);
            return threeWay(a.isInteger ? static_cast<long double>(a.integer) : static_cast<long double>(a.real),
                            b.isInteger ? static_cast<long double>(b.integer) : static_cast<long double>(b.real));
        case SortKey::Kind::Text:
        case SortKey::Kind::Blob:
            return compareByCodePoint(aText, bText);
    }
    return 0;
}

QStringView RankingRows::text(const Row& row, int column) const {
    return QStringView(m_text).mid(row.start[size_t(column)],
                                   row.start[size_t(column) + 1] - row.start[size_t(column)]);
}

// The view points into m_text, so a later append() or rank() may leave it dangling; cell() makes a
// copy.
QStringView RankingRows::cellView(qsizetype row, int column) const {
    if (row < 0 || row >= size() || column < 0 || column >= kColumns) return {};
    return text(m_rows[size_t(m_order[size_t(row)])], column);
}

QStringList RankingRows::operator[](qsizetype row) const {
    QStringList cells;
    cells.reserve(kColumns);
    for (int c = 0; c < kColumns; ++c) cells << cell(row, c);
    return cells;
}

void RankingRows::append(const std::array<QByteArrayView, kColumns>& cells,
                         const std::array<QByteArrayView, 3>& storageClasses, qint64 rowid) {
    Row row;
    for (int c = 0; c < kColumns; ++c) {
        const QByteArrayView utf8 = cells[size_t(c)];
        const qsizetype at = m_text.size();
        row.start[size_t(c)] = at;
        // Decoded in place: UTF-8 never takes fewer bytes than UTF-16 units.
        if (m_text.capacity() < at + utf8.size()) m_text.reserve(std::max(2 * m_text.capacity(), at + utf8.size()));
        // Room for one unit per byte, cut back below to what was written: "水" takes three bytes
        // but one unit.
        m_text.resize(at + utf8.size());
        QChar* end = m_decoder.appendToBuffer(m_text.data() + at, utf8);
        m_text.resize(end - m_text.constData());
    }
    // The end of the last cell has to be set before the keys are built, since text(row, 6) reads
    // start[7].
    row.start[kColumns] = m_text.size();
    row.count = SortKey::from(storageClasses[0], text(row, 2));
    row.wrong = SortKey::from(storageClasses[1], text(row, 5));
    row.elapsed = SortKey::from(storageClasses[2], text(row, 6));
    row.rowid = rowid;
    m_order.push_back(qint32(m_rows.size()));
    m_rows.push_back(row);
}

bool RankingRows::before(const Row& a, const Row& b) const {
    // Texts are looked at only when both keys are text (numbers are the rule).
    const auto compare = [this](const SortKey& x, const Row& xRow, const SortKey& y, const Row& yRow, int column) {
        const bool texts = x.kind == y.kind && x.kind >= SortKey::Kind::Text;
        return compareKeys(x, texts ? text(xRow, column) : QStringView(), y,
                           texts ? text(yRow, column) : QStringView());
    };
    // Swapped arguments make this key descending: with 50 in a and 40 in b it compares 40 to 50,
    // and a goes first. Null counts therefore come last.
    if (const int c = compare(b.count, b, a.count, a, 2)) return c < 0;
    if (const int c = compare(a.wrong, a, b.wrong, b, 5)) return c < 0;
    if (const int c = compare(a.elapsed, a, b.elapsed, b, 6)) return c < 0;
    // std::sort is not stable, so the row id is what settles full ties.
    return a.rowid < b.rowid;
}

void RankingRows::rank(qsizetype limit) {
    const auto less = [this](qint32 a, qint32 b) { return before(m_rows[size_t(a)], m_rows[size_t(b)]); };
    if (limit < 0 || limit >= size()) {
        std::sort(m_order.begin(), m_order.end(), less);
        return;
    }
    std::partial_sort(m_order.begin(), m_order.begin() + limit, m_order.end(), less);
    m_order.resize(size_t(limit));
    // Keep only the shown rows' text.
    RankingRows kept;
    for (const qint32 index : m_order) {
        Row row = m_rows[size_t(index)];
        // Saved because the shift below changes start[0] too. A row from 120 copied when 30 units
        // are kept moves by -90, so a cell at 125 lands at 35.
        const qsizetype from = row.start[0];
        for (qsizetype& start : row.start) start += kept.m_text.size() - from;
        // The end comes from the original row, as the copy's offsets are already shifted.
        kept.m_text.append(QStringView(m_text).mid(from, m_rows[size_t(index)].start[kColumns] - from));
        kept.m_order.push_back(qint32(kept.m_rows.size()));
        kept.m_rows.push_back(row);
    }
    m_text = std::move(kept.m_text);
    m_rows = std::move(kept.m_rows);
    m_order = std::move(kept.m_order);
}

}  // namespace store
