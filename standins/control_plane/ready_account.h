#pragma once
// The account the control-plane stand-in keeps ready for a person who runs the client
// against it: an address and a password to sign in with, and one gateway device bound to
// it, the device of the network the printed access code joins (so the access codes made
// on its detail screen join that network too), and a second gateway device, bound to
// nobody, that a binding code adds to the account. It lives in the stand-in only.
#include "standins/control_plane/in_memory_control_plane.h"

#include <string>

namespace ready_account {

inline constexpr const char* kEmail = "ready@lumvale.invalid";
inline constexpr const char* kPassword = "Lumvale-ready-1";
inline constexpr const char* kUserName = "ready-user";

// The bound device.
DeviceRecord device();
// Adds the account with its device to `plane`; with `twoStep`, its password sign-ins ask
// for the code the stand-in mails.
void addTo(InMemoryControlPlane& plane, bool twoStep);
// The second device, not bound yet.
DeviceRecord spareDevice();
// Adds a binding code of the second device to `plane` and answers it.
std::string addSpareDevice(InMemoryControlPlane& plane);

}  // namespace ready_account
