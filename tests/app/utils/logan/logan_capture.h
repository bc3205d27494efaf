#pragma once
// Captures the records that reach the log's file path for the life of the object.
#include "app/utils/logan/logan.h"

#include <string>
#include <vector>

using namespace lumvale;

namespace logan_test {

class LoganCapture {
public:
    LoganCapture() : _previous(Logan::setSink([this](const LoganRecord& record) { records.push_back(record); })) {}
    ~LoganCapture() { Logan::setSink(std::move(_previous)); }
    LoganCapture(const LoganCapture&) = delete;
    LoganCapture& operator=(const LoganCapture&) = delete;

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& record : records) out.push_back(record.message);
        return out;
    }

    std::vector<LoganRecord> records;

private:
    Logan::Sink _previous;
};

}  // namespace logan_test
