#pragma once

// Finding questions as one types: the texts of a bank's questions held in
// memory once, so that each keystroke only compares. No widgets.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringMatcher>
#include <optional>

#include "store/bank.h"

namespace authoring {

/// `text` as the search compares it: full-width letters, digits and signs as
/// their half-width forms, the ideographic space as a blank, Latin letters in
/// lower case.
QString searchFolded(const QString& text);

/// What the editor's list is filtered by: a text found in the stem, an option
/// or the analysis (folded by searchFolded() on both sides; control
/// characters in it are ignored), the chapter and the type (compared
/// exactly, when given).
struct SearchFilter {
    QString text;
    std::optional<QString> chapter;
    std::optional<QString> type;

    /// True when the filter lets every question through.
    bool isEmpty() const;
    /// True when every question this filter lets through, `wider` lets
    /// through too (the same chapter and type, a text that contains wider's):
    /// then only wider's results need to be searched again.
    bool narrows(const SearchFilter& wider) const;
    bool operator==(const SearchFilter&) const = default;
};

/// The searchable texts of a bank's questions by row id: built once from the
/// bank (the first search), then kept up to date by the editor's own changes.
class SearchIndex {
public:
    /// A filter made ready for many rows.
    class Prepared {
    public:
        explicit Prepared(const SearchFilter& filter);

    private:
        friend class SearchIndex;
        QString m_text;
        QStringMatcher m_matcher;
        std::optional<QString> m_chapter;
        std::optional<QString> m_type;
        bool m_all;
    };

    /// Holds the rows (RowContent::Whole) and nothing else.
    void build(const QList<store::StoredRow>& rows);
    bool isBuilt() const { return m_built; }
    /// Forgets every row; the next search builds again.
    void clear();
    /// Adds the row `rowid` or replaces what it held.
    void set(qint64 rowid, const store::Question& q);
    void remove(qint64 rowid);

    /// True when the row `rowid` passes the filter. A row the index does not
    /// hold passes only a filter that lets everything through.
    bool matches(qint64 rowid, const Prepared& filter) const;

private:
    struct Row {
        QString text;  // the folded stem, options and analysis, separated by NUL
        int chapter = 0;
        int type = 0;
    };
    int intern(const QString& value);

    QHash<qint64, Row> m_rows;
    QHash<QString, int> m_valueIds;
    QStringList m_values;
    bool m_built = false;
};

}  // namespace authoring
