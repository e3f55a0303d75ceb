#pragma once

#include <QString>

namespace store {

/// `x` as an SQL string literal: in single quotes, every single quote inside
/// doubled. Bank names take this form after FROM, INTO, UPDATE and CREATE TABLE.
QString quoted(const QString& x);

/// `x` without its leading and trailing characters at or below U+0020
/// (blanks, tabs, line breaks and other control characters).
QString trim(const QString& x);

}  // namespace store
