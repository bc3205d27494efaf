# The rule for the public-address lookup's URL, apart so that a test can run it:
#   cmake -DLUMVALE_PUBLIC_IP_URL=<url> -P app/configs/public_ip_url.cmake
# The lookup's client speaks plain HTTP only (no TLS), so an https URL, which
# would silently yield no address at run time, is refused when the build is set up.
function(lumvale_check_public_ip_url url)
    if(url MATCHES "^https://")
        message(FATAL_ERROR "LUMVALE_PUBLIC_IP_URL must be a plain http URL: the public-address lookup "
                            "does not speak https: '${url}'")
    endif()
    if(NOT url MATCHES "^http://[^ /\"]+(/[^ \"]*)?$")
        message(FATAL_ERROR "LUMVALE_PUBLIC_IP_URL is not an http URL: '${url}'")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    lumvale_check_public_ip_url("${LUMVALE_PUBLIC_IP_URL}")
endif()
