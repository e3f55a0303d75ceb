/*
 * Supplies the SQL fragments for a SQLite file, which callers build into their statements through
 * the Dialect interface. Where SQLite needs no extra clause or statement, the method returns an
 * empty text. The object holds no state, so one instance serves every connection.
 */
#include "store/dialect.h"

#include "store/sqltext.h"

namespace store {

namespace {

// SQLite, the engine of data/tk.db: the statements the programs have always
// run on the file.
class SqliteDialect : public Dialect {
public:
    bool isServer() const override { return false; }
    QString table(const QString& name) const override { return quoted(name); }
    int maxNameBytes() const override { return 0; }
    QString catalogueQuery() const override { return QStringLiteral("SELECT type, name FROM sqlite_master"); }
    QString ownTable(const QString& name) const override { return name; }
    // The condition 1=0 matches no row, so only the columns of base are taken over. CREATE TABLE
    // AS does not carry over its keys, defaults or indexes.
    QString createBank(const QString& name) const override {
        return QStringLiteral("create table ") + table(name) + QStringLiteral(" as select * from base where 1=0");
    }
    QString renameBank(const QString& from, const QString& to) const override {
        return QStringLiteral("ALTER TABLE ") + table(from) + QStringLiteral(" RENAME TO ") + table(to);
    }
    QString dropBank(const QString& name) const override { return QStringLiteral("DROP TABLE ") + table(name); }
    bool bindsNames() const override { return false; }
    // BEGIN IMMEDIATE takes the one write lock of the file.
    QString lockCatalogue() const override { return {}; }
    QString lockForWriting(const QString&) const override { return {}; }
    QString rowId() const override { return QStringLiteral("rowid"); }
    QString tableOrder() const override { return {}; }
    // SQLite types each value, not the column: a stored integer 7 passes, the text '7' does not.
    QString isWholeNumber(const QString& column) const override {
        return QStringLiteral("typeof(%1) = 'integer'").arg(column);
    }
    QString asText(const QString& column) const override { return QStringLiteral("CAST(%1 AS TEXT)").arg(column); }
    QString idOrder(const QString& column) const override { return column; }
    // SQLite ranks text above numbers, so for 3, 12 and 'x5' the first maximum is 'x5' and the
    // second 12. An empty table gives NULL for both. `table` is inserted as it stands, so it must
    // already be quoted where needed.
    QString nextIdQuery(const QString& table) const override {
        return QStringLiteral("SELECT max(标识), max(CASE WHEN ") + isWholeNumber(QStringLiteral("标识")) +
               QStringLiteral(" THEN 标识 END) FROM ") + table;
    }
    QString distinctValues(const QString& column, const QString& table) const override {
        return QStringLiteral("select distinct %1 FROM %2").arg(column, table);
    }
    QString storedId(const QString& id) const override { return id; }
    // Starts with a comma, so it must follow an existing ORDER BY term; rows that tie there then
    // come in rowid order.
    QString rankingTieBreak(bool limited) const override { return limited ? QStringLiteral(",rowid asc") : QString(); }
    QString storageClass(const QString& column) const override { return QStringLiteral("typeof(%1)").arg(column); }
    QString resultKeyColumn() const override { return {}; }
    QString studyTable(const QString& name) const override { return name; }
    QString studyOwnerKey() const override { return {}; }
};

}  // namespace

const Dialect& Dialect::sqlite() {
    // Built on the first call, which C++ makes thread-safe, and valid until the program ends, so
    // references to it may be kept.
    static const SqliteDialect dialect;
    return dialect;
}

}  // namespace store
