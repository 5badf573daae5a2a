#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalog/file_version.h"
#include "platform/process_spawn.h"

namespace selfupdate_test {

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// Applies a registry text (.reg form) to the current machine root's registry.
void SeedRegistry(const std::string& text);
// The Windows XP machine of resources/machine-profile.reg.
void SeedDemoMachine();

// Puts a file carrying the version record of `version` where the installed client program belongs.
void PlaceClientProgram(const FileVersion& version);

// A shell script that writes its working folder and then each argument, one a line, to `marker`
// (through a temporary file and a rename, so the marker appears complete).
std::string MarkerScript(const std::filesystem::path& marker);
void WriteScript(const std::filesystem::path& path, const std::string& text);

// Waits up to half a minute for `path` to appear; its contents, or nullopt.
std::optional<std::string> WaitForFile(const std::filesystem::path& path);

// patchwell-demo-service on a loopback port with the data folder `data`.
class DemoService {
public:
    explicit DemoService(const std::filesystem::path& data);
    // "http://127.0.0.1:PORT", empty when the service did not start.
    const std::string& BaseUrl() const { return base_url_; }
    std::string Endpoint() const { return base_url_ + "/tavwebservice/tavwebservice.asmx"; }
    void Stop() { child_.Terminate(); }

private:
    platform::ChildProcess child_;
    std::string base_url_;
};

const std::filesystem::path& DemoServiceProgram();
const std::filesystem::path& PatchwellProgram();

// A client-update list for client-updates.xml: one Update per entry of six texts (null: left out).
std::string ClientUpdates(const std::vector<std::vector<std::optional<std::string>>>& entries);

}  // namespace selfupdate_test
