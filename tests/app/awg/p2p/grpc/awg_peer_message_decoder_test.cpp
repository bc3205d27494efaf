/*
 * Checks the decoding of engine messages, which carry a JSON body as escaped text inside a JSON
 * envelope. A peer event is strict: a bad layer or a field of the wrong type rejects the whole
 * message with PeerMessageFormatError. Capabilities are lenient about their fields and fall back
 * to defaults, but a broken envelope or body is still an error.
 */
#include "app/awg/p2p/grpc/awg_peer_message_decoder.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// An engine message whose envelope "text" is `body` (escaped JSON inside JSON).
ChatMessage engineMessage(std::string_view type, const std::string& body) {
    // The type goes into the envelope and also beside it, as the second field of ChatMessage.
    return ChatMessage{chatEnvelope(7, type, body), std::string(type)};
}

TEST(AwgPeerMessageDecoder, ReadsAPeerEvent) {
    const AwgPeerMessageDecoder decoder;
    const ChatMessage message = engineMessage(
        "callback", R"({"state":5,"publicKey":"k","endPoint":"1.2.3.4:5","try":3,"sessionId":"s","sequence":7.9,)"
                    R"("role":null,"handshakeGeneration":2})");
    ASSERT_TRUE(decoder.isPeerCallback(message));
    const PeerStateMessage event = decoder.parsePeerCallback(message);
    EXPECT_EQ(event.state, 5);
    EXPECT_EQ(event.publicKey, "k");
    EXPECT_EQ(event.endPoint, "1.2.3.4:5");
    EXPECT_EQ(event.tryCount, 3);
    EXPECT_EQ(event.sessionId, "s");
    // The fraction is cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(event.sequence, 7);
    // An explicit null is read as a missing value, not as a wrong type.
    EXPECT_EQ(event.role, std::nullopt);
    EXPECT_EQ(event.handshakeGeneration, 2);
}

struct MalformedCase {
    std::string name;
    std::string json;  // the whole envelope
};

class MalformedPeerEvent : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPeerEvent, IsRejectedAsAWhole) {
    const AwgPeerMessageDecoder decoder;
    const ChatMessage message{GetParam().json, "callback"};
    EXPECT_THROW(decoder.parsePeerCallback(message), PeerMessageFormatError);
    EXPECT_THROW(decoder.parseCapabilities(message), PeerMessageFormatError);
}

// The cases go inwards layer by layer: the envelope, its "text" field, then the body inside that
// text.
INSTANTIATE_TEST_SUITE_P(
    Events, MalformedPeerEvent,
    testing::Values(MalformedCase{"EnvelopeNotJson", "{"},
                    MalformedCase{"EnvelopeNotObject", "[1]"},
                    MalformedCase{"TextNotString", R"({"id":1,"type":"callback","text":{"state":4}})"},
                    MalformedCase{"BodyNotJson", R"({"id":1,"type":"callback","text":"{state"})"},
                    MalformedCase{"BodyNotObject", R"({"id":1,"type":"callback","text":"[4]"})"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(AwgPeerMessageDecoder, RejectsAFieldOfTheWrongType) {
    const AwgPeerMessageDecoder decoder;
    // The rules differ by field: "try" refuses even 2.0, while "sequence" accepts a fraction but
    // not a string. 1e300 is a number, but it does not fit a 64-bit integer and must be refused
    // before any conversion.
    for (const char* body : {R"({"try":2.0})", R"({"publicKey":5})", R"({"state":"4"})", R"({"sequence":"7"})",
                             R"({"sequence":1e300})"}) {
        EXPECT_THROW(decoder.parsePeerCallback(engineMessage("callback", body)), PeerMessageFormatError) << body;
    }
}

TEST(AwgPeerEventCapabilities, NeedProtocolTwoAndTheBaseFeatures) {
    const AwgPeerMessageDecoder decoder;
    // Has no outer braces, so the same list can be joined into a body with or without a
    // protocolVersion.
    const std::string allFive =
        R"("features":["peer_events_v2","dynamic_peer_roaming","handshake_established","p2p_candidate_removal","atomic_p2p_route_switch"])";
    const auto full = decoder.parseCapabilities(engineMessage("capabilities", "{\"protocolVersion\":2," + allFive + "}"));
    EXPECT_TRUE(full.supportsP2PV2());
    EXPECT_TRUE(full.supportsCandidateRemoval());
    EXPECT_TRUE(full.supportsAtomicP2PRouteSwitch());

    const auto unversioned = decoder.parseCapabilities(engineMessage("capabilities", "{" + allFive + "}"));
    // A missing version counts as 1, which switches everything off although all five features are
    // listed.
    EXPECT_EQ(unversioned.protocolVersion(), 1);
    EXPECT_FALSE(unversioned.supportsP2PV2());
    EXPECT_FALSE(unversioned.supportsCandidateRemoval());

    const auto removalOnly = decoder.parseCapabilities(
        engineMessage("capabilities", R"({"protocolVersion":2,"features":["p2p_candidate_removal"]})"));
    // Version 2 and the removal feature are not enough without the base features.
    EXPECT_FALSE(removalOnly.supportsCandidateRemoval());

    // Here a version given as a string becomes 1 and a features value that is no list becomes
    // empty, with no exception.
    const auto oddTypes = AwgPeerEventCapabilities::fromMap(base::Json::parse(R"({"protocolVersion":"2","features":"x"})"));
    EXPECT_EQ(oddTypes.protocolVersion(), 1);
    EXPECT_TRUE(oddTypes.features().empty());
}

}  // namespace
}  // namespace lumvale
