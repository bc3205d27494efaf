/*
 * Splits a time into calendar fields; these conversions take the result first, then the time.
 */
#include "app/utils/logan/logan_platform.h"

#include <time.h>

namespace lumvale {

std::tm loganCalendarTime(std::time_t t, bool utc) {
    std::tm fields{};
    utc ? gmtime_s(&fields, &t) : localtime_s(&fields, &t);
    return fields;
}

}  // namespace lumvale
