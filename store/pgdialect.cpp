#include <sqlite3.h>

#include <QRegularExpression>

#include "store/database.h"
#include "store/dialect.h"
#include "store/serverschema.h"

namespace store {

namespace {

// The text SQLite's integer affinity stores for `id`, asked of SQLite itself
// (an in-memory table with one INTEGER column), so that the server numbers
// and orders IDs exactly as the file does. Plain decimal numbers, nearly all
// IDs, need no asking.
QString affinityText(const QString& id) {
    static const QRegularExpression plain(QStringLiteral("^(0|-?[1-9][0-9]{0,17})$"));
    if (plain.match(id).hasMatch()) return id;
    struct Probe {
        sqlite3* db = nullptr;
        sqlite3_stmt* put = nullptr;
        Probe() {
            sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
            sqlite3_exec(db, "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
            sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES (1, ?) RETURNING CAST(v AS TEXT)", -1, &put,
                               nullptr);
        }
        ~Probe() {
            sqlite3_finalize(put);
            sqlite3_close(db);
        }
    };
    thread_local Probe probe;
    if (!probe.put) return id;
    const QByteArray utf8 = id.toUtf8();
    sqlite3_bind_text(probe.put, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    QString stored = id;
    if (sqlite3_step(probe.put) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(probe.put, 0));
        if (text) stored = QString::fromUtf8(text, sqlite3_column_bytes(probe.put, 0));
    }
    sqlite3_reset(probe.put);
    return stored;
}

// A number in the text form SQLite gives numbers: whole numbers, and reals
// such as 4.5, 0.5 or 1.0e+20.
const char kNumber[] = "'^-?[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?$'";

// PostgreSQL with the layout of serverschema: base, list and the banks in one
// schema, always named with it (a session searches pg_catalog first), 标识 kept as text with the number
// rules applied by the store, a hidden column seq numbering every row in the
// order it was added.
class PgDialect : public Dialect {
public:
    bool isServer() const override { return true; }

    QString table(const QString& name) const override {
        const QByteArray utf8 = name.toUtf8();
        if (utf8.size() > maxNameBytes()) throw DbError(tooLong(name));
        if (name.contains(QChar(0))) throw DbError(QStringLiteral("题库名称不能包含空字符"));
        QString quotedName = name;
        quotedName.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QStringLiteral("%1.\"%2\"").arg(server::kSchema, quotedName);
    }
    int maxNameBytes() const override { return 63; }

    QString catalogueQuery() const override {
        return QStringLiteral(
                   "SELECT CASE c.relkind WHEN 'i' THEN 'index' WHEN 'I' THEN 'index' WHEN 'v' THEN 'view' "
                   "WHEN 'm' THEN 'view' WHEN 'S' THEN 'sequence' WHEN 'c' THEN 'type' ELSE 'table' END, c.relname "
                   "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                   "WHERE n.nspname = '%1' AND c.relkind IN ('r', 'p', 'f', 'v', 'm', 'i', 'I', 'S', 'c') "
                   "ORDER BY c.oid")
            .arg(server::kSchema);
    }

    QString ownTable(const QString& name) const override {
        return QStringLiteral("%1.%2").arg(QLatin1String(server::kSchema), name);
    }

    // Teachers make, rename and delete banks only through the functions of
    // the layout (store/serverschema.cpp), which run as the role owning the
    // banks: teachers themselves create nothing on the server.
    QString createBank(const QString&) const override {
        return QStringLiteral("SELECT %1.create_bank(?1)").arg(QLatin1String(server::kSchema));
    }
    QString renameBank(const QString&, const QString&) const override {
        return QStringLiteral("SELECT %1.rename_bank(?1, ?2)").arg(QLatin1String(server::kSchema));
    }
    QString dropBank(const QString&) const override {
        return QStringLiteral("SELECT %1.drop_bank(?1)").arg(QLatin1String(server::kSchema));
    }
    bool bindsNames() const override { return true; }

    // A table lock that only teachers can take (through the function): no
    // student can keep a teacher from making a bank.
    QString lockCatalogue() const override {
        return QStringLiteral("SELECT %1.lock_catalogue()").arg(QLatin1String(server::kSchema));
    }
    QString lockForWriting(const QString& table) const override {
        return QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table);
    }

    QString rowId() const override { return QStringLiteral("seq"); }
    QString tableOrder() const override { return QStringLiteral(" ORDER BY seq"); }

    QString isWholeNumber(const QString& column) const override {
        return QStringLiteral("(%1 ~ '^-?[0-9]+$')").arg(asText(column));
    }
    QString asText(const QString& column) const override { return QStringLiteral("CAST(%1 AS text)").arg(column); }

    QString idOrder(const QString& column) const override {
        return QStringLiteral("%1 IS NOT NULL, %2 NULLS LAST, %3 COLLATE \"C\"")
            .arg(column, number(column), asText(column));
    }
    QString nextIdQuery(const QString& table) const override {
        const QString id = QStringLiteral("标识");
        // Largest first: texts (by their bytes) above numbers (by value) above NULL.
        return QStringLiteral(
                   "SELECT (SELECT %1 FROM %2 ORDER BY %1 IS NULL, %3 IS NULL DESC, %3 DESC, "
                   "%4 COLLATE \"C\" DESC LIMIT 1), max(CASE WHEN %5 THEN CAST(%4 AS numeric) END) FROM %2")
            .arg(id, table, number(id), asText(id), isWholeNumber(id));
    }
    QString distinctValues(const QString& column, const QString& table) const override {
        return QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 ORDER BY min(seq)").arg(column, table);
    }
    QString storedId(const QString& id) const override { return affinityText(id); }
    QString rankingTieBreak(bool) const override { return QStringLiteral(",seq asc"); }
    QString resultKeyColumn() const override { return QStringLiteral("row_key"); }
    QString studyTable(const QString& name) const override {
        return QLatin1String(server::kStudySchema) + QLatin1Char('.') + name;
    }
    QString studyOwnerKey() const override { return QStringLiteral("login, "); }
    QString storageClass(const QString& column) const override {
        return QStringLiteral(
                   "CASE WHEN %1 IS NULL THEN 'null' "
                   "WHEN pg_typeof(%1) IN ('smallint'::regtype,'integer'::regtype,'bigint'::regtype) THEN 'integer' "
                   "WHEN pg_typeof(%1) IN ('real'::regtype,'double precision'::regtype,'numeric'::regtype) THEN 'real' "
                   "WHEN pg_typeof(%1) = 'bytea'::regtype THEN 'blob' ELSE 'text' END")
            .arg(column);
    }

private:
    // The value of `column` as a number where it holds one, else NULL.
    static QString number(const QString& column) {
        return QStringLiteral("CASE WHEN CAST(%1 AS text) ~ %2 THEN CAST(CAST(%1 AS text) AS numeric) END")
            .arg(column, QLatin1String(kNumber));
    }

    QString tooLong(const QString& name) const {
        return QStringLiteral(
                   "题库名称“%1”太长:服务器最多只能保存 %2 个字节的名称(约 21 个汉字),"
                   "超出的部分会被截掉,所以不能使用。请换一个短一些的名称。")
            .arg(name)
            .arg(maxNameBytes());
    }
};

}  // namespace

const Dialect& Dialect::postgres() {
    static const PgDialect dialect;
    return dialect;
}

}  // namespace store
