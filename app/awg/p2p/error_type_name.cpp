/*
 * Rethrows the held error to learn its type: a TunnelRuntimeError supplies its own name, anything
 * else is named while it is the current exception.
 */
#include "app/awg/p2p/error_type_name.h"

#include "app/utils/logan/logan_error_type.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

namespace lumvale {

std::string errorTypeName(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TunnelRuntimeError& e) {
        return e.typeName();
    } catch (...) {
        return logan_error_type::currentExceptionTypeName();
    }
}

}  // namespace lumvale
