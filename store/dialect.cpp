#include "store/dialect.h"

#include "store/sqltext.h"

namespace store {

const Dialect& Dialect::sqlite() {
    static const Dialect dialect;
    return dialect;
}

QString Dialect::table(const QString& name) const { return quoted(name); }

QString Dialect::catalogueQuery() const { return QStringLiteral("SELECT type, name FROM sqlite_master"); }

QString Dialect::rowId() const { return QStringLiteral("rowid"); }

QString Dialect::isWholeNumber(const QString& column) const {
    return QStringLiteral("typeof(%1) = 'integer'").arg(column);
}

QString Dialect::asText(const QString& column) const { return QStringLiteral("CAST(%1 AS TEXT)").arg(column); }

}  // namespace store
