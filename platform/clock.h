#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace platform {

/// Milliseconds since an arbitrary start, wrapping at 2^32 like a system tick count.
quint32 tickCount();

/// Replaces the tick source (tests); an empty function restores the real one.
void setTickSourceForTesting(std::function<quint32()> source);

/// The date and time now, for what is kept with a date (the study record)
/// and the calendar days of the review schedule.
QDateTime now();

/// Replaces the wall clock (tests move days without waiting); an empty
/// function restores the real one.
void setNowForTesting(std::function<QDateTime()> source);

/// Elapsed milliseconds as "hh:mm:ss", hours of the day (wraps after 24 h).
/// Negative spans count as 0.
QString formatElapsed(qint64 ms);

}  // namespace platform
