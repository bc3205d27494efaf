/*
 * Gives all callers the same receiver, made on first use.
 */
#include "app/network/ox_tolvar.h"

namespace lumvale {

OxTolvar& OxTolvar::shared() {
    static OxTolvar instance;
    return instance;
}

}  // namespace lumvale
