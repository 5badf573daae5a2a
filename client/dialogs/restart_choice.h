#pragma once
// What restarts the computer when the user chooses to: the engine's restart, or whatever a test puts in
// its place.

#include <functional>

namespace client {

using Restarter = std::function<void()>;

// The engine's restart (it only records the request on a machine under a test root).
Restarter SystemRestarter();

// `restarter`, or SystemRestarter() when it is empty.
Restarter RestarterOrSystem(Restarter restarter);

}  // namespace client
