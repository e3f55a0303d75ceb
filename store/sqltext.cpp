/*
 * Builds an SQL string literal in one pass: it's becomes 'it''s', and an empty string becomes ''.
 */
#include "store/sqltext.h"

namespace store {

QString quoted(const QString& x) {
    QString out;
    out.reserve(x.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : x) {
        if (c == QLatin1Char('\'')) out += QLatin1Char('\'');
        out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

}  // namespace store
