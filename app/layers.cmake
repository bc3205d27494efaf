# The application's areas, lowest first. Each area is a static library of the
# folders it names (relative to app/) and may use only the areas before it; a
# file belongs to the area whose folder is the longest prefix of its path. An
# entry may also name one file without its extension ("controller/x" holds
# controller/x.h and controller/x.cpp).
# Files directly in app/ belong to no area: they make the shared library `app`.
#
# app/CMakeLists.txt builds the libraries from this list and refuses a folder or
# file that is not there. The link does not keep the order (a static library's
# reference is resolved by any object the link has taken in), the tests do: the
# test `IncludeDirection` (cmake/check_include_direction.cmake) fails on an include
# of a later area, and `LinkDirection` (cmake/check_link_direction.sh) on a
# reference to a symbol only a later area defines, each naming it.
set(LUMVALE_APP_AREAS base models storage core p2p awg session ui provider)
# The log, the settings, text and address helpers, and the HTTP exchange.
set(LUMVALE_APP_AREA_base utils configs network/_dio/base)
# The data models of the control plane.
set(LUMVALE_APP_AREA_models network/_models)
set(LUMVALE_APP_AREA_storage storage)
# The control-plane client and services, tools, bypass targets, controllers, the
# update check and the log exports (they use the shell ports and the models).
set(LUMVALE_APP_AREA_core network tool awg/bypass controller update utils/log_export)
# P2P, and the access-mode plan and transaction of the network session: the
# tunnel runtime applies them, and they write P2P's peer-policy text.
set(LUMVALE_APP_AREA_p2p awg/p2p network/session/access_mode)
# The tunnel runtime: everything under awg/ but the bypass targets and P2P.
set(LUMVALE_APP_AREA_awg awg)
# The network session, and the desktop exit that stops the tunnel before the process ends.
set(LUMVALE_APP_AREA_session network/session desktop)
set(LUMVALE_APP_AREA_ui common theme widgets pages routes)
# The owner, and the network controller over the provider it builds.
set(LUMVALE_APP_AREA_provider provider controller/network_controller)

# Sets `out` to the area of `path` (relative to app/), or "" when it has none.
function(lumvale_app_area path out)
    set(best "")
    set(bestLength 0)
    foreach(area IN LISTS LUMVALE_APP_AREAS)
        foreach(folder IN LISTS LUMVALE_APP_AREA_${area})
            string(LENGTH "${folder}/" length)
            string(SUBSTRING "${path}" 0 ${length} head)
            if((head STREQUAL "${folder}/" OR head STREQUAL "${folder}.") AND length GREATER bestLength)
                set(best ${area})
                set(bestLength ${length})
            endif()
        endforeach()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()
