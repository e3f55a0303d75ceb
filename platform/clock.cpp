/*
 * Supplies the wall clock, a millisecond tick counter and the formatting of a time span, with both
 * clocks passing through a replaceable function that is used while it is set.
 */
#include "platform/clock.h"

#include <QElapsedTimer>

namespace platform {

namespace {
std::function<quint32()>& source() {
    static std::function<quint32()> fn;
    return fn;
}
std::function<QDateTime()>& nowSource() {
    static std::function<QDateTime()> fn;
    return fn;
}
}  // namespace

QDateTime now() { return nowSource() ? nowSource()() : QDateTime::currentDateTime(); }

void setNowForTesting(std::function<QDateTime()> fn) { nowSource() = std::move(fn); }

quint32 tickCount() {
    if (source()) return source()();
    // Starts at the first real call, so readings only mean something as differences.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(timer.elapsed());
}

void setTickSourceForTesting(std::function<quint32()> fn) { source() = std::move(fn); }

QString formatElapsed(qint64 ms) {
    if (ms < 0) ms = 0;
    // Drops whole days: 90061000 ms is 90061 s, leaving 3661 s, shown as "01:01:01".
    const qint64 secs = (ms / 1000) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace platform
