#pragma once

// Text helpers shared by the libraries and the programs that are no SQL
// (store/sqltext.h keeps what builds statements).

#include <QString>

namespace basics {

/// `x` without its leading and trailing characters at or below U+0020
/// (blanks, tabs, line breaks and other control characters): the trim every
/// stored field and typed name goes through.
QString trim(const QString& x);

}  // namespace basics
