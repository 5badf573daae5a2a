#pragma once

#include "platform/system_power.h"

// Restarts the machine: the system's reboot on a production machine, only a recorded request on a
// machine under a test root. Returns what happened, for callers that tell the user.
platform::RestartAction RestartMachine();

// RestartMachine() without a result: a restart that does not happen is not reported.
void RestartWindows();
