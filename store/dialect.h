#pragma once

#include <QString>
#include <QStringList>

namespace store {

/// What the SQL of the repository spells the way its database engine wants
/// it: every statement of store/ is built from these pieces where engines
/// differ, and nothing outside store/ writes SQL. Two engines: SQLite, the
/// engine of data/tk.db (Dialect::sqlite()), and PostgreSQL, the server of
/// the classroom mode (Dialect::postgres(), store/pgdialect.cpp). Each
/// connection names its own (Database::dialect()).
class Dialect {
public:
    virtual ~Dialect() = default;

    /// The dialect of SQLite, the engine of data/tk.db.
    static const Dialect& sqlite();
    /// The dialect of a PostgreSQL server laid out by store/serverschema.
    static const Dialect& postgres();

    /// True for a server engine (roles, results cleared by the teacher, a
    /// connection that can be lost).
    virtual bool isServer() const = 0;

    /// `name` (a bank's stored name, any text) where a statement expects a
    /// table. SQLite takes a string literal there; that is the form the
    /// programs have always written, so names made elsewhere keep working.
    /// Throws DbError for a name the engine cannot hold exactly.
    virtual QString table(const QString& name) const = 0;

    /// The longest name the engine holds exactly, in bytes of UTF-8; 0 for no
    /// limit.
    virtual int maxNameBytes() const = 0;

    /// A statement whose rows are the type ("table", "index", "view",
    /// "trigger" or "sequence") and the name of every object of the
    /// database's namespace of tables, in the catalogue's own order (the
    /// order of creation).
    virtual QString catalogueQuery() const = 0;

    /// `list` or `base`, the tables of the store's own, where a statement
    /// expects a table: on a server named with their schema, so that no
    /// other schema is ever searched for them.
    virtual QString ownTable(const QString& name) const = 0;

    /// The statement that makes the bank `name` (its stored name) as an
    /// empty copy of `base`, in a transaction that `lockCatalogue()` began.
    /// See bindsNames() for how it takes the name.
    virtual QString createBank(const QString& name) const = 0;

    /// The statement that renames the bank `from` to `to` (stored names).
    virtual QString renameBank(const QString& from, const QString& to) const = 0;

    /// The statement that deletes the bank `name`.
    virtual QString dropBank(const QString& name) const = 0;

    /// True where createBank(), renameBank() and dropBank() take the names as
    /// parameters (?1, ?2, to be bound), false where the names are written
    /// into the statement.
    virtual bool bindsNames() const = 0;

    /// A statement that keeps other connections from changing the catalogue
    /// until the transaction ends, or "" where beginning the transaction
    /// already does.
    virtual QString lockCatalogue() const = 0;

    /// A statement that keeps other writers away from `table` until the
    /// transaction ends while readers go on, or "" where beginning the
    /// transaction already does.
    virtual QString lockForWriting(const QString& table) const = 0;

    /// The column that numbers a table's rows in the order they were added
    /// (no row of a view or of a table without one has it).
    virtual QString rowId() const = 0;

    /// " ORDER BY …" that gives a table's rows in the order they were added,
    /// or "" where a plain scan does.
    virtual QString tableOrder() const = 0;

    /// An expression that is true where `column` holds a whole number (and not
    /// a text, a real or NULL).
    virtual QString isWholeNumber(const QString& column) const = 0;

    /// An expression that gives `column` in the text form that reading the
    /// column as text gives: the form in which IDs are listed and looked up.
    virtual QString asText(const QString& column) const = 0;

    /// The ORDER BY keys that order 标识-like `column` as SQLite orders a
    /// column of integer affinity: NULL first, then numbers by value, then
    /// texts by their bytes.
    virtual QString idOrder(const QString& column) const = 0;

    /// The statement for Bank::nextId(): one row, whose first value is the
    /// largest 标识 of `table` in idOrder() (NULL for a bank without IDs) and
    /// whose second is the largest whole-number 标识.
    virtual QString nextIdQuery(const QString& table) const = 0;

    /// A statement giving each distinct value of `column` of `table` once, in
    /// the order of the first row that holds it.
    virtual QString distinctValues(const QString& column, const QString& table) const = 0;

    /// The value stored for the ID `id`: on a file the text as written (the
    /// column's integer affinity makes a number of it); on the server, where
    /// 标识 is text, the text SQLite's integer affinity would give back ("007"
    /// is 7, "4.0" is 4, "x1" stays "x1").
    virtual QString storedId(const QString& id) const = 0;

    /// Ranking keys after the three of the ranking: the insertion order, for
    /// the limited form (`limited`) or for both forms.
    virtual QString rankingTieBreak(bool limited) const = 0;

    /// An expression naming the storage class of `column`'s value as
    /// SQLite's typeof() does ("null", "integer", "real", "text", "blob"):
    /// the ranking in memory orders by it as the file's ORDER BY would.
    virtual QString storageClass(const QString& column) const = 0;

    /// The hidden column of `list` that holds a result row's key (so a row
    /// sent twice, once directly and once from the spool, is stored once), or
    /// "" where `list` has none.
    virtual QString resultKeyColumn() const = 0;

    /// The study store's table `name` ("answers", "wrong_book", ...) where a
    /// statement expects a table: on the file its own tables, on a server
    /// those of its schema.
    virtual QString studyTable(const QString& name) const = 0;

    /// The columns that come before bank and student in the keys of the study
    /// store's tables, each followed by ", ": "" on the file, the login that
    /// owns the row on a server (filled in by the server, never written).
    virtual QString studyOwnerKey() const = 0;
};

}  // namespace store
