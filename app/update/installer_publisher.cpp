/*
 * Hands out the publisher name fixed at build time.
 */
#include "app/update/installer_trust.h"

namespace lumvale {

std::string updatePublisher() { return LUMVALE_UPDATE_PUBLISHER; }

}  // namespace lumvale
