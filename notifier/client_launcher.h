#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "notifier/notifier_model.h"
#include "platform/detached_spawn.h"

// Where the client's launch goes through: the polkit agent asks for the administrator's consent and
// runs the client as root, as the client's desktop entry does.
inline constexpr char kPkexecPath[] = "/usr/bin/pkexec";

// The installed client: "TavClientApp" in the folder of the running program.
std::filesystem::path InstalledClientPath();

using ProgramStarter = std::function<int(const platform::DetachedStart&)>;

// Starts `pkexec <client> <keyword>` by argv (no shell), in the client's folder, detached so the
// client outlives the notifier it closes.
class PkexecClientLauncher : public ClientLauncher {
public:
    PkexecClientLauncher(std::filesystem::path pkexec, std::filesystem::path client,
                         ProgramStarter starter = platform::StartDetached);

    bool Launch(const std::string& keyword) override;

private:
    std::filesystem::path pkexec_;
    std::filesystem::path client_;
    ProgramStarter starter_;
};
