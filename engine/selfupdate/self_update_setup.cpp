#include "engine/selfupdate/self_update_setup.h"

#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "engine/install/code_signature_check.h"
#include "engine/install/command_line.h"
#include "engine/install/setup_actions.h"
#include "platform/process_spawn.h"

namespace {

// Nothing waits for the setup; a thread of its own reaps it when it ends, so no zombie is left and the
// setup outlives this process.
void LeaveRunning(platform::ChildProcess child) {
    // The child object moves into the thread, and the lambda is mutable because Wait() is called
    // on that captured object.
    std::thread([child = std::move(child)]() mutable { child.Wait(); }).detach();
}

int Fail(const char* reason, std::string_view command_line) {
    // A string_view need not end in a null character, so it is copied before "%s" reads it.
    const std::string shown(command_line);
    DebugLog("[ExecuteCommand] %s: cmd(%s)", reason, shown.c_str());
    return 0;
}

}  // namespace

int ExecuteCommand(const std::filesystem::path& package_folder, std::string_view command_line,
                   StartedSetup* started) {
    const std::vector<std::string> tokens = SplitCommandLine(command_line);
    if (tokens.empty() || package_folder.empty()) {
        return Fail("no program", command_line);
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(package_folder, error);
    const std::optional<std::filesystem::path> program =
        error ? std::nullopt : ResolveFileInFolder(folder, tokens.front());
    if (!program) {
        return Fail("program outside its package", command_line);
    }
    if (!std::filesystem::is_regular_file(*program, error)) {
        return Fail("no program file", command_line);
    }
    std::optional<platform::SpawnOptions> spawn = PrepareVerifiedProgram(*program);
    if (!spawn) {
        return Fail("signature does not verify", command_line);
    }
    spawn->arguments.assign(tokens.begin() + 1, tokens.end());
    platform::ChildProcess child;
    const int failure = child.Start(*spawn);
    if (failure != 0) {
        return Fail(std::strerror(failure), command_line);
    }
    if (started != nullptr) {
        *started = StartedSetup{spawn->program, spawn->arguments, spawn->working_folder, child.Pid()};
    }
    LeaveRunning(std::move(child));
    return 1;
}
