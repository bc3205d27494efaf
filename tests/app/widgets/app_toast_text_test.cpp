// What a toast shows of a message.
#include "app/widgets/app_toast_text.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Checks the text a toast shows for a message, one table row per case: the message goes through
// normalizeToastMessage and must equal the shown text. One or two closing full stops are dropped,
// Latin or ideographic, while a run of three or more and the ellipsis character stay.
struct ToastTextCase {
    const char* name;
    const char* message;
    const char* shown;
};

class NormalizeToastMessageTest : public ::testing::TestWithParam<ToastTextCase> {};

TEST_P(NormalizeToastMessageTest, DropsTrailingFullStopsButKeepsEllipses) {
    EXPECT_EQ(normalizeToastMessage(QString::fromUtf8(GetParam().message)), QString::fromUtf8(GetParam().shown));
}

// The row's name becomes the test's name, so it must be unique and made of letters, digits and
// underscores. In the mixed row, blanks between stops do not make them a run: three separated
// stops all go, leaving "Saved".
INSTANTIATE_TEST_SUITE_P(
    Messages, NormalizeToastMessageTest,
    ::testing::Values(ToastTextCase{"one_stop", "Saved.", "Saved"},
                      ToastTextCase{"two_stops", "Saved..", "Saved"},
                      ToastTextCase{"ideographic_stop", "已保存。", "已保存"},
                      ToastTextCase{"stops_and_blanks_mixed", "  Saved . 。 . ", "Saved"},
                      ToastTextCase{"three_stops_kept", "Loading...", "Loading..."},
                      ToastTextCase{"four_stops_kept", "Loading....", "Loading...."},
                      ToastTextCase{"ellipsis_kept", "Loading…", "Loading…"},
                      ToastTextCase{"only_stops", " .. ", ""},
                      ToastTextCase{"only_blanks", "   ", ""},
                      ToastTextCase{"inner_stops_kept", "v1.2 is out", "v1.2 is out"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
