#pragma once

#include <QString>

namespace store {

/// `x` as an SQL string literal: in single quotes, every single quote inside
/// doubled. Bank names take this form after FROM, INTO, UPDATE and CREATE TABLE.
QString quoted(const QString& x);

}  // namespace store
