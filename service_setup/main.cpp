// The elevated setup tool of the tunnel service, started by the product's
// installer once per mode. It sets security on files and services through the
// system's own calls.
#include "service_setup/win32/file_security.h"
#include "service_setup/win32/service_security.h"
#include "service_setup/win32/setup_tool.h"

int wmain(int argc, wchar_t** argv) {
    lumvale::service_setup::SystemFileSecurity fileSecurity;
    lumvale::service_setup::SystemServiceSecurity serviceSecurity;
    return lumvale::service_setup::RunSetupTool(argc, argv, fileSecurity, serviceSecurity);
}
