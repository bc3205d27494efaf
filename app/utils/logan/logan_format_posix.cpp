/*
 * Splits a time into calendar fields, in UTC or local time, through the reentrant conversions.
 */
#include "app/utils/logan/logan_platform.h"

namespace lumvale {

std::tm loganCalendarTime(std::time_t t, bool utc) {
    std::tm fields{};
    utc ? gmtime_r(&t, &fields) : localtime_r(&t, &fields);
    return fields;
}

}  // namespace lumvale
