// The setup tool as the tests run it under Wine: the product's flow with the
// recording security layers in place of the system's, since Wine enforces no
// file or service DACL. What the tool applies is appended to the journal
// named by LUMVALE_SETUP_TEST_JOURNAL; service DACLs that existed before the
// run are read from the file named by LUMVALE_SETUP_TEST_GIVEN.
#include "service_setup/win32/setup_tool.h"
#include "tests/service_setup/win32/recording_file_security.h"
#include "tests/service_setup/win32/recording_service_security.h"

#include <cstdlib>

namespace {

std::wstring Environment(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? value : L"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace lumvale::service_setup;
    testing::RecordingFileSecurity fileSecurity(Environment(L"LUMVALE_SETUP_TEST_JOURNAL"));
    testing::RecordingServiceSecurity serviceSecurity(Environment(L"LUMVALE_SETUP_TEST_JOURNAL"),
                                                      Environment(L"LUMVALE_SETUP_TEST_GIVEN"));
    return RunSetupTool(argc, argv, fileSecurity, serviceSecurity);
}
