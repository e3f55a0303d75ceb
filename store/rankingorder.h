#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <array>
#include <vector>

namespace store {

/// A key of the ranking as SQLite orders it in ORDER BY: NULL first, then
/// numbers (integers and reals by value), then text by its UTF-8 bytes (the
/// BINARY collation, i.e. by code point), then blobs. A text key's characters
/// are its cell's, kept by RankingRows.
struct SortKey {
    enum class Kind : quint8 { Null, Number, Text, Blob };
    Kind kind = Kind::Null;
    bool isInteger = false;
    qint64 integer = 0;
    double real = 0;

    /// From a value's storage class, as typeof() names it ("null",
    /// "integer", "real", "text", "blob"), and its text.
    static SortKey from(QByteArrayView storageClass, QStringView text);
};

/// <0, 0 or >0 as SQLite's ORDER BY puts a before, level with or after b;
/// `aText`, `bText` are the values' texts (compared for text and blobs).
int compareKeys(const SortKey& a, QStringView aText, const SortKey& b, QStringView bText);

/// The rows of a ranking view, best first, each the seven texts 姓名, 题库,
/// 完成数量, 成绩, 对题, 错题, 完成时间. Every cell's characters live in one
/// buffer, so that 100,000 results cost neither an allocation per cell to
/// read nor one per cell to free. Rows are appended in any order, then
/// rank() puts them in ranking order and keeps the top ones.
class RankingRows {
public:
    static constexpr int kColumns = 7;

    qsizetype size() const { return qsizetype(m_order.size()); }
    bool isEmpty() const { return m_order.empty(); }
    /// The text of a cell (column 0–6); empty outside the rows.
    QStringView cellView(qsizetype row, int column) const;
    QString cell(qsizetype row, int column) const { return cellView(row, column).toString(); }
    /// A row as its seven texts.
    QStringList operator[](qsizetype row) const;

    /// Walks the rows as QStringLists, best first.
    class const_iterator {
    public:
        const_iterator(const RankingRows* rows, qsizetype row) : m_rows(rows), m_row(row) {}
        QStringList operator*() const { return (*m_rows)[m_row]; }
        const_iterator& operator++() {
            ++m_row;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_row != other.m_row; }

    private:
        const RankingRows* m_rows;
        qsizetype m_row;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    /// Appends a row: its seven texts in UTF-8, the storage classes of
    /// 完成数量, 错题 and 完成时间, and its row id.
    void append(const std::array<QByteArrayView, kColumns>& cells, const std::array<QByteArrayView, 3>& storageClasses,
                qint64 rowid);

    /// Puts the rows in ranking order (完成数量 descending, then 错题, then
    /// 完成时间, then the older row first: "order by 完成数量 desc,错题,
    /// 完成时间 asc,rowid asc") and keeps the first `limit` (all when
    /// negative).
    void rank(qsizetype limit);

private:
    struct Row {
        std::array<qsizetype, kColumns + 1> start{};  // cell i is [start[i], start[i+1]) of m_text
        SortKey count, wrong, elapsed;
        qint64 rowid = 0;
    };
    QStringView text(const Row& row, int column) const;
    bool before(const Row& a, const Row& b) const;

    QString m_text;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    std::vector<Row> m_rows;
    std::vector<qint32> m_order;  // the shown rows, best first: indices into m_rows
};

}  // namespace store
