#pragma once
// The runtime readback parsers moved below the tunnel runtime, beside the
// cloud data-plane verifier that compares with them; this path still names them.
#include "app/awg/p2p/awg_runtime_configuration.h"
