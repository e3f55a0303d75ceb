#pragma once

#include <QString>

#include "basics/text.h"

namespace store {

/// `x` as an SQL string literal: in single quotes, every single quote inside
/// doubled. Bank names take this form after FROM, INTO, UPDATE and CREATE TABLE.
QString quoted(const QString& x);

/// The trim lives with the other text helpers; named here too for code
/// written before it moved.
using basics::trim;

}  // namespace store
