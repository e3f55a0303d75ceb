/*
 * Division that yields 0 for a zero denominator, not infinity or NaN.
 */
#include "practice/logic/ratio.h"

namespace practice {

double safe_ratio(double numerator, double denominator) {
    if (numerator == 0 || denominator == 0) return 0;
    return numerator / denominator;
}

}  // namespace practice
