// The small client of the public-address lookup against a server whose reply
// never ends: it fails at the size limit in bounded memory and closes the
// connection, however the body is framed.
#include "app/network/_dio/base/plain_http_client.h"

#include "app/network/_dio/base/http_exchange.h"
#include "tests/app/network/_dio/base/raw_reply_server.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumvale;
using namespace raw_reply_test;

namespace {

using namespace std::chrono_literals;

class EndlessPlainReply : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessPlainReply, FailsAtTheSizeLimitInBoundedMemoryAndClosesTheConnection) {
    RawServer server(GetParam().headers, GetParam().block);
    const std::unique_ptr<PlainHttpClient> client = makeSocketHttpClient();
    const long before = peakResidentKiB();

    const base::Future<PlainHttpReply> pending = client->get("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    pending.onComplete([](const auto&) {});
    ASSERT_TRUE(test::runUntilComplete(pending, 120000ms));
    try {
        pending.result();
        ADD_FAILURE() << "request succeeded";
    } catch (const HttpReplyTooLargeError& error) {
        EXPECT_NE(std::string(error.what()).find("larger than the limit of " + std::to_string(kDefaultMaxReplyBytes)),
                  std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(test::runUntil([&] { return server.closedByClient; })) << "the connection stays open";
    EXPECT_LT(peakResidentKiB() - before, kMemoryBoundKiB);
}

INSTANTIATE_TEST_SUITE_P(Bodies, EndlessPlainReply, ::testing::ValuesIn(endlessCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
