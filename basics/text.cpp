/*
 * Moves two indices inwards past the characters to drop; blank or empty text gives an empty
 * string.
 */
#include "basics/text.h"

namespace basics {

QString trim(const QString& x) {
    qsizetype begin = 0;
    qsizetype end = x.size();
    while (begin < end && x.at(begin).unicode() <= 0x20) ++begin;
    while (end > begin && x.at(end - 1).unicode() <= 0x20) --end;
    return x.mid(begin, end - begin);
}

}  // namespace basics
