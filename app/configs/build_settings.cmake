# Deployment settings of the control plane: the API host and fallback IPv4 address of
# each region, the two web origins of account e-mail requests, and the control plane's
# RSA public key. They are cache variables written into a generated header, so that no
# host or key is a constant of the source. The defaults are placeholders in the reserved
# ".invalid" domain and a key made for development (its private half was never kept).

set(lumvale_api_regions RELEASE DEV2 TEST1 TEST2 PRE USTAGING)
foreach(region ${lumvale_api_regions})
    string(TOLOWER ${region} name)
    set(LUMVALE_API_HOST_${region} "api-${name}.lumvale.invalid" CACHE STRING "API host of the ${name} region")
    set(LUMVALE_API_FALLBACK_IP_${region} "" CACHE STRING "Fallback IPv4 address of the ${name} region (may be empty)")
    if(NOT LUMVALE_API_HOST_${region} MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
        message(FATAL_ERROR "LUMVALE_API_HOST_${region} is not a host name: '${LUMVALE_API_HOST_${region}}'")
    endif()
    if(NOT LUMVALE_API_FALLBACK_IP_${region} STREQUAL ""
       AND NOT LUMVALE_API_FALLBACK_IP_${region} MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
        message(FATAL_ERROR "LUMVALE_API_FALLBACK_IP_${region} is not an IPv4 address: '${LUMVALE_API_FALLBACK_IP_${region}}'")
    endif()
endforeach()

set(LUMVALE_WEB_ORIGIN_RELEASE "https://www.lumvale.invalid" CACHE STRING
    "Web origin of account e-mail requests in the release environment")
set(LUMVALE_WEB_ORIGIN_SHARED "https://www-test.lumvale.invalid" CACHE STRING
    "Web origin of account e-mail requests in every other environment")

set(LUMVALE_CONTROL_PLANE_RSA_PUBLIC_KEY
    "MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBALF41HTvP2hRBCgjSttgFebv9WZQViNmQ+rB80+M3dm21cE2A5LwS3YfAa3JsGPM5j8MHKRneC1pySNfPoWLQscCAwEAAQ=="
    CACHE STRING "Control plane's RSA public key: Base64 of the DER SubjectPublicKeyInfo (a PEM body on one line)")

# The update service: the HTTPS origin that serves the version manifest.
set(LUMVALE_UPDATE_ORIGIN "https://update.lumvale.invalid" CACHE STRING "HTTPS origin of the update service")

# The DNS-leak test service: the HTTPS origin that hands out test tokens and reports the resolvers it saw.
set(LUMVALE_DNS_LEAK_ORIGIN "https://dnsleak.lumvale.invalid" CACHE STRING "HTTPS origin of the DNS-leak test service")
# The web address the DNS-leak explanation names as an example and links to; the
# translation tables' "dns_leak_test_meaning_point_2" names the same address.
set(LUMVALE_DNS_LEAK_EXAMPLE_DOMAIN "www.example.com" CACHE STRING
    "Example web address of the DNS-leak explanation (a host name, without scheme)")
if(NOT LUMVALE_DNS_LEAK_EXAMPLE_DOMAIN MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
    message(FATAL_ERROR "LUMVALE_DNS_LEAK_EXAMPLE_DOMAIN is not a host name: '${LUMVALE_DNS_LEAK_EXAMPLE_DOMAIN}'")
endif()

# The maker's web site, whose privacy-policy and terms-of-service pages the sign-up links to.
set(LUMVALE_POLICY_ORIGIN "https://www.lumvale.invalid" CACHE STRING
    "HTTPS origin of the maker's site that serves the privacy policy and the terms of service")
if(NOT LUMVALE_POLICY_ORIGIN MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
    message(FATAL_ERROR "LUMVALE_POLICY_ORIGIN is not an https origin: '${LUMVALE_POLICY_ORIGIN}'")
endif()

# The page where people download the client; its address ends every access-code invitation.
set(LUMVALE_APP_DOWNLOAD_URL "https://www.lumvale.invalid/download" CACHE STRING
    "Address of the client's download page, named in access-code invitations")
if(NOT LUMVALE_APP_DOWNLOAD_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/?=&%+-]*)?$")
    message(FATAL_ERROR "LUMVALE_APP_DOWNLOAD_URL is not an https address: '${LUMVALE_APP_DOWNLOAD_URL}'")
endif()
# Google and Apple sign-in: the desktop OAuth client ids and Apple Services IDs
# (one for release, one for every other environment) and the providers'
# authorisation origins. The Apple callback lives on the API hosts above.
set(LUMVALE_GOOGLE_DESKTOP_CLIENT_ID_RELEASE "lumvale-desktop-release.apps.invalid" CACHE STRING
    "Google OAuth client id of the desktop application in the release environment")
set(LUMVALE_GOOGLE_DESKTOP_CLIENT_ID_OTHER "lumvale-desktop-test.apps.invalid" CACHE STRING
    "Google OAuth client id of the desktop application in every other environment")
set(LUMVALE_APPLE_CLIENT_ID_RELEASE "invalid.lumvale.signin" CACHE STRING
    "Apple Services ID of the release environment")
set(LUMVALE_APPLE_CLIENT_ID_TEST "invalid.lumvale.signin.test" CACHE STRING
    "Apple Services ID of every other environment")
set(LUMVALE_GOOGLE_AUTH_ORIGIN "https://accounts-google.lumvale.invalid" CACHE STRING
    "HTTPS origin of Google's OAuth authorisation endpoint")
set(LUMVALE_APPLE_AUTH_ORIGIN "https://appleid-apple.lumvale.invalid" CACHE STRING
    "HTTPS origin of Apple's OAuth authorisation endpoint")
foreach(id LUMVALE_GOOGLE_DESKTOP_CLIENT_ID_RELEASE LUMVALE_GOOGLE_DESKTOP_CLIENT_ID_OTHER
           LUMVALE_APPLE_CLIENT_ID_RELEASE LUMVALE_APPLE_CLIENT_ID_TEST)
    if(NOT ${id} MATCHES "^[A-Za-z0-9._-]+$")
        message(FATAL_ERROR "${id} is not a client id: '${${id}}'")
    endif()
endforeach()

# The three public-address services that the device-address probe asks, in probing order.
set(LUMVALE_PUBLIC_ADDRESS_HOSTS "ip-a.lumvale.invalid;ip-b.lumvale.invalid;ip-c.lumvale.invalid" CACHE STRING
    "Hosts of the three public-address services, separated by ';'")
list(LENGTH LUMVALE_PUBLIC_ADDRESS_HOSTS public_address_host_count)
if(NOT public_address_host_count EQUAL 3)
    message(FATAL_ERROR "LUMVALE_PUBLIC_ADDRESS_HOSTS must name three hosts: '${LUMVALE_PUBLIC_ADDRESS_HOSTS}'")
endif()
foreach(host ${LUMVALE_PUBLIC_ADDRESS_HOSTS})
    if(NOT host MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
        message(FATAL_ERROR "LUMVALE_PUBLIC_ADDRESS_HOSTS holds a value that is not a host name: '${host}'")
    endif()
endforeach()
list(GET LUMVALE_PUBLIC_ADDRESS_HOSTS 0 LUMVALE_PUBLIC_ADDRESS_HOST_1)
list(GET LUMVALE_PUBLIC_ADDRESS_HOSTS 1 LUMVALE_PUBLIC_ADDRESS_HOST_2)
list(GET LUMVALE_PUBLIC_ADDRESS_HOSTS 2 LUMVALE_PUBLIC_ADDRESS_HOST_3)

foreach(origin LUMVALE_WEB_ORIGIN_RELEASE LUMVALE_WEB_ORIGIN_SHARED LUMVALE_UPDATE_ORIGIN LUMVALE_DNS_LEAK_ORIGIN
               LUMVALE_GOOGLE_AUTH_ORIGIN LUMVALE_APPLE_AUTH_ORIGIN)
    if(NOT ${origin} MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
        message(FATAL_ERROR "${origin} is not an https origin: '${${origin}}'")
    endif()
endforeach()
if(NOT LUMVALE_CONTROL_PLANE_RSA_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "LUMVALE_CONTROL_PLANE_RSA_PUBLIC_KEY must be the Base64 body of a PEM public key on one line")
endif()

# PEM lines hold 64 characters.
string(REGEX REPLACE "(................................................................)" "\\1\\\\n"
       LUMVALE_CONTROL_PLANE_RSA_PUBLIC_KEY_LINES "${LUMVALE_CONTROL_PLANE_RSA_PUBLIC_KEY}")
string(REGEX REPLACE "\\\\n$" "" LUMVALE_CONTROL_PLANE_RSA_PUBLIC_KEY_LINES "${LUMVALE_CONTROL_PLANE_RSA_PUBLIC_KEY_LINES}")

# Where a negotiation round asks which local IPv6 address routes to the public
# IPv6 internet: any well-known, globally routed IPv6 address serves (a public DNS resolver's here).
set(LUMVALE_P2P_IPV6_PROBE_DESTINATION "2001:4860:4860::8888" CACHE STRING
    "A well-known, globally routed IPv6 address that the direct-path negotiation routes a probe toward")
if(NOT LUMVALE_P2P_IPV6_PROBE_DESTINATION MATCHES "^[0-9A-Fa-f:]+$" OR NOT LUMVALE_P2P_IPV6_PROBE_DESTINATION MATCHES ":")
    message(FATAL_ERROR "LUMVALE_P2P_IPV6_PROBE_DESTINATION is not an IPv6 address: '${LUMVALE_P2P_IPV6_PROBE_DESTINATION}'")
endif()

# Development builds may replace the deployment above with the local stand-ins', named by the
# LUMVALE_LOCAL_DEPLOYMENT environment variable at start-up; release builds never read it.
option(LUMVALE_LOCAL_DEPLOYMENT "Let the client take its deployment from the file LUMVALE_LOCAL_DEPLOYMENT names" OFF)
if(LUMVALE_LOCAL_DEPLOYMENT)
    set(LUMVALE_LOCAL_DEPLOYMENT_ALLOWED true)
else()
    set(LUMVALE_LOCAL_DEPLOYMENT_ALLOWED false)
endif()

set(lumvale_generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${lumvale_generated_dir}/app/configs/build_settings.h @ONLY)
target_include_directories(app_base PUBLIC ${lumvale_generated_dir})

# The what-is-my-IP service the public-address lookup asks (answers {"ip": ...}).
set(LUMVALE_PUBLIC_IP_URL "http://public-ip.invalid/" CACHE STRING "URL of the public-address lookup service")
include(${CMAKE_CURRENT_LIST_DIR}/public_ip_url.cmake)
lumvale_check_public_ip_url("${LUMVALE_PUBLIC_IP_URL}")
target_compile_definitions(app_base PUBLIC LUMVALE_PUBLIC_IP_URL="${LUMVALE_PUBLIC_IP_URL}")
