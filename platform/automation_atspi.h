#pragma once

#include <memory>

#include "platform/automation.h"

namespace platform {

// The session's accessibility desktop through libatspi: the top-level windows of every accessible
// application, in the desktop's order, and a press of a named control through its first action. None
// when the process has no session bus or the accessibility bus cannot be reached.
std::unique_ptr<Automation> OpenAtspiDesktop();

}  // namespace platform

// The entry of the backend module (kAutomationBackendEntry): OpenAtspiDesktop for a caller that loaded
// the module at run time; the caller owns the result, null for none.
extern "C" platform::Automation* PatchwellOpenAutomationBackend();
