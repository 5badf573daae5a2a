#include "platform/automation.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

using OpenBackend = Automation* (*)();

// The backend's entry, from the module beside the program (PATCHWELL_MODULE_PATH from its folder) loaded
// at the first call; null when this build or this machine has none. The module stays loaded for the life of
// the process: the accessibility library cannot be unloaded.
OpenBackend BackendEntry() {
    static const OpenBackend entry = []() -> OpenBackend {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            return nullptr;
        }
        const std::filesystem::path module =
            (program.parent_path() / PATCHWELL_MODULE_PATH / kAutomationBackendModule).lexically_normal();
        void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle != nullptr ? reinterpret_cast<OpenBackend>(::dlsym(handle, kAutomationBackendEntry))
                                 : nullptr;
    }();
    return entry;
}

// Opens the backend at the first look for windows.
class DeferredAutomation final : public Automation {
public:
    std::vector<std::unique_ptr<AutomationWindow>> TopLevelWindows() override {
        std::call_once(opened_, [this] {
            if (const OpenBackend open = BackendEntry()) {
                backend_.reset(open());
            }
        });
        return backend_ != nullptr ? backend_->TopLevelWindows()
                                   : std::vector<std::unique_ptr<AutomationWindow>>();
    }

private:
    std::once_flag opened_;
    std::unique_ptr<Automation> backend_;
};

}  // namespace

std::unique_ptr<Automation> OpenDesktopAutomation() {
    return std::make_unique<DeferredAutomation>();
}

}  // namespace platform
