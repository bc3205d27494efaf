/*
 * Sends each speed-test line to the shared network log under one tag.
 */
#include "app/pages/connection/speed_test/speed_test_log.h"

#include "app/utils/logan/logan.h"

namespace lumvale::speed_test_log {

void write(const std::string& line) { Logan::network(line, std::string("SpeedTest")); }

}  // namespace lumvale::speed_test_log
