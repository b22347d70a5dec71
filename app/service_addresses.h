#pragma once
// The choice of the four service addresses, shared by start-up and refresh.
#include "app/app_context.h"

namespace orvana {

enum class AddressDefaults { Startup, Refresh };

// Reads "debug" into debugAddresses and the four addresses (debug keys with "" as
// default, else the plain keys with the given defaults). Logs nothing.
void ReadServiceAddresses(AppContext& app, AddressDefaults defaults);

}  // namespace orvana
