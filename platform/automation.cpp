/*
 * Tries the compiled-in AT-SPI backend first and falls back to NullAutomation, so the returned
 * pointer is never null.
 */
#include "platform/automation.h"

#ifdef PATCHWELL_HAVE_ATSPI
#include "platform/automation_atspi.h"
#endif

namespace platform {

std::unique_ptr<Automation> OpenDesktopAutomation() {
#ifdef PATCHWELL_HAVE_ATSPI
    if (std::unique_ptr<Automation> desktop = OpenAtspiDesktop()) {
        return desktop;
    }
#endif
    return std::make_unique<NullAutomation>();
}

}  // namespace platform
