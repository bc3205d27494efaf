#include "app/awg/bypass/bypass_resolver.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* address;
    bool privateIpv4;
    bool allowed;
};

TEST(BypassResolver, ClassifiesAddresses) {
    const AddressCase cases[] = {
        {"8.8.8.8", false, true},
        {"10.0.0.1", true, false},
        {"172.15.255.255", false, true},
        {"172.16.0.0", true, false},
        {"172.31.255.255", true, false},
        {"172.32.0.0", false, true},
        {"192.168.0.1", true, false},
        {"192.169.0.1", false, true},
        {"0.1.2.3", true, false},
        {"223.255.255.255", false, true},
        {"224.0.0.1", true, false},
        {"255.255.255.255", true, false},
        {"127.0.0.1", false, false},
        {"169.254.10.1", false, false},
        {"100.64.0.1", false, true},
        {"2001:4860:4860::8888", false, true},
        {"::1", false, false},
        {"fe80::1", false, false},
        {"febf::1", false, false},
        {"fec0::1", false, true},
        {"ff02::1", false, false},
        {"::ffff:10.0.0.1", false, true},  // an IPv6 address, whatever it maps
    };
    for (const AddressCase& c : cases) {
        const std::optional<IpAddress> address = IpAddress::parse(c.address);
        ASSERT_TRUE(address) << c.address;
        EXPECT_EQ(BypassResolver::_isPrivateIpv4(*address), c.privateIpv4) << c.address;
        EXPECT_EQ(BypassResolver::_isAllowedBypassIp(*address), c.allowed) << c.address;
    }
}

TEST(IpAddress, ParsesStrictLiteralsIntoCanonicalText) {
    const struct {
        const char* text;
        const char* canonical;  // null: not an address
    } cases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"::FFFF:1.2.3.4", "::ffff:1.2.3.4"},
        {"127.1", nullptr},
        {"1", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},
        {"01.2.3.4", nullptr},
        {"1.2.3.256", nullptr},
        {"fe80::1%eth0", nullptr},
        {"[::1]", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<IpAddress> address = IpAddress::parse(c.text);
        if (c.canonical == nullptr) {
            EXPECT_FALSE(address) << c.text;
        } else {
            ASSERT_TRUE(address) << c.text;
            EXPECT_EQ(address->toString(), c.canonical);
        }
    }
    EXPECT_FALSE(IpAddress::parse(std::string_view("1.2.3.4\0", 8)));
}

}  // namespace
