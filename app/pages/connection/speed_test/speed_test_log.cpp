#include "app/pages/connection/speed_test/speed_test_log.h"

#include "app/utils/logan/logan.h"

namespace lumvale::speed_test_log {

void write(const std::string& line) { Logan::network(line, std::string("SpeedTest")); }

std::string orNull(const std::optional<std::string>& text) { return text ? *text : "null"; }

}  // namespace lumvale::speed_test_log
