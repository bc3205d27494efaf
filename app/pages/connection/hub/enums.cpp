#include "app/pages/connection/hub/enums.h"

namespace lumvale {

std::string_view pageStatusName(PageStatus status) {
    switch (status) {
        case PageStatus::inputCode:
            return "inputCode";
        case PageStatus::connecting:
            return "connecting";
        case PageStatus::connected:
            return "connected";
    }
    return "inputCode";
}

}  // namespace lumvale
