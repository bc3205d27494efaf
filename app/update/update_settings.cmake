# The running client's build number on Linux, where no version resource carries
# it: releases set it to the number their manifest entry's "build" gives.
set(LUMVALE_BUILD_NUMBER "0" CACHE STRING "Build number of this client, numbered as the update manifest's \"build\"")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/package_build_number_linux.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS "LUMVALE_BUILD_NUMBER=\"${LUMVALE_BUILD_NUMBER}\"")

# The publisher a downloaded installer's signer must name (its certificate's
# common name, compared whole): the maker's name on its code-signing certificate.
set(LUMVALE_UPDATE_PUBLISHER "Lumvale" CACHE STRING "Common name of the signer of the client's installers")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/installer_publisher.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS "LUMVALE_UPDATE_PUBLISHER=\"${LUMVALE_UPDATE_PUBLISHER}\"")
