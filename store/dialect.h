#pragma once

#include <QString>

namespace store {

/// What the SQL of the repository spells the way its database engine wants
/// it: every statement of store/ is built from these pieces where engines
/// differ, and nothing outside store/ writes SQL. SQLite is the only engine
/// today (Database::dialect()); a second one gets a Dialect of its own here.
class Dialect {
public:
    /// The dialect of SQLite, the engine of data/tk.db.
    static const Dialect& sqlite();

    /// `name` (a bank's stored name, any text) where a statement expects a
    /// table. SQLite takes a string literal there; that is the form the
    /// programs have always written, so names made elsewhere keep working.
    QString table(const QString& name) const;

    /// A statement whose rows are the type ("table", "index", "view" or
    /// "trigger") and the name of every object of the database, in the
    /// catalogue's own order.
    QString catalogueQuery() const;

    /// The column that numbers a table's rows (no row of a view or of a table
    /// without one has it).
    QString rowId() const;

    /// An expression that is true where `column` holds a whole number (and not
    /// a text, a real or NULL).
    QString isWholeNumber(const QString& column) const;

    /// An expression that gives `column` in the text form that reading the
    /// column as text gives: the form in which IDs are listed and looked up.
    QString asText(const QString& column) const;
};

}  // namespace store
