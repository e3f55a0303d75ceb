#pragma once

namespace practice {

/// numerator ÷ denominator, or 0 when either of them is 0 (so a test of no
/// questions, or no right answers, rates as 0 % instead of dividing by zero).
double safe_ratio(double numerator, double denominator);

}  // namespace practice
