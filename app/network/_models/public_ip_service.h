#pragma once
// The outside service that tells this host its public address as seen from outside.
#include "app/network/_dio/base/plain_http_client.h"

#include <string>

namespace lumvale {

// Build setting: the service's JSON endpoint (plain HTTP); "format=json" is added.
#ifndef LUMVALE_PUBLIC_IP_URL
#define LUMVALE_PUBLIC_IP_URL "http://public-ip.invalid/"
#endif

struct PublicIpService {
    std::string url = LUMVALE_PUBLIC_IP_URL;
    // A fresh client for every lookup.
    PlainHttpClientFactory newClient = makeSocketHttpClient;
};

}  // namespace lumvale
