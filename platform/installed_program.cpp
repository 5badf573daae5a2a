#include "platform/installed_program.h"

namespace platform {

std::filesystem::path InstalledProgram(std::string_view name) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) {
        return {};
    }
    return self.parent_path() / std::string(name);
}

}  // namespace platform
