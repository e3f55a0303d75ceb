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

QString trim(const QString& x) {
    qsizetype begin = 0;
    qsizetype end = x.size();
    while (begin < end && x.at(begin).unicode() <= 0x20) ++begin;
    while (end > begin && x.at(end - 1).unicode() <= 0x20) --end;
    return x.mid(begin, end - begin);
}

}  // namespace store
