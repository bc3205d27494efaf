#include "app/network/ox_tolvar.h"

OxTolvar& OxTolvar::shared() {
    static OxTolvar instance;
    return instance;
}
