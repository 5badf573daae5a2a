/*
 * Gives the self-update tests a machine, a client program and a service to work with. Files are
 * written and read whole, and the registry of the current machine root is filled from registry
 * text. A fake client program carries nothing real but its version record. Started setups report
 * back through marker scripts, whose output WaitForFile polls for, and DemoService runs the demo
 * service as a child process on a port it learns from the child's first line of output.
 */
#include "self_update_test_helpers.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/catalog/embedded_version.h"
#include "engine/common/product_paths.h"
#include "engine/selfupdate/self_update_version.h"
#include "platform/machine_root.h"
#include "platform/reg_text.h"
#include "platform/registry_store.h"

namespace selfupdate_test {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed assertion leaves only this helper; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(out.good()) << path;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void SeedRegistry(const std::string& text) {
    const platform::RegTextParse parse = platform::ParseRegText(text);
    // An error line of 0 means that the whole text was parsed; nothing is applied otherwise.
    ASSERT_EQ(parse.error_line, 0) << parse.error;
    long status = 0;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr) << status;
    int failed_line = 0;
    ASSERT_EQ(platform::ApplyRegText(*store, parse.changes, failed_line), 0) << failed_line;
}

void SeedDemoMachine() {
    const auto profile =
        ReadFile(std::filesystem::path(PATCHWELL_SOURCE_DIR) / "resources/machine-profile.reg");
    ASSERT_TRUE(profile.has_value());
    SeedRegistry(*profile);
}

// Each part is cut to 16 bits, so a part above 65535 would wrap. The record sits between other
// bytes, which means a reader has to search for it rather than rely on a fixed offset.
void PlaceClientProgram(const FileVersion& version) {
    const EmbeddedVersionRecord record = MakeEmbeddedVersionRecord(
        static_cast<uint16_t>(version.major), static_cast<uint16_t>(version.minor),
        static_cast<uint16_t>(version.build), static_cast<uint16_t>(version.revision));
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    std::string bytes =
        "\x7f"
        "ELF not really a program ";
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    bytes += " trailing bytes";
    WriteFile(GetProgramFilesPathA(kClientProgramSuffix), bytes);
}

namespace {

// `text` in single quotes for the shell.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
        // opens them again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

// The pwd line starts the partial file anew and the arguments are appended to it. They are printed
// with printf '%s\n' because some shells' echo would interpret backslashes such as those in
// C:\Target. Both paths are quoted, so a marker name may contain spaces.
std::string MarkerScript(const std::filesystem::path& marker) {
    const std::string target = Quoted(marker.string());
    const std::string partial = Quoted(marker.string() + ".partial");
    return "#!/bin/sh\n"
           "pwd > " +
           partial +
           "\n"
           "for argument in \"$@\"; do printf '%s\\n' \"$argument\" >> " +
           partial +
           "; done\n"
           "mv " +
           partial + " " + target + "\n";
}

void WriteScript(const std::filesystem::path& path, const std::string& text) {
    WriteFile(path, text);
}

std::optional<std::string> WaitForFile(const std::filesystem::path& path) {
    // 600 tries at 50 ms each make the 30 seconds.
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (auto text = ReadFile(path)) {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

const std::filesystem::path& DemoServiceProgram() {
    static const std::filesystem::path program =
        std::filesystem::path(PATCHWELL_BINARY_DIR) / "tools/demo-service/patchwell-demo-service";
    return program;
}

const std::filesystem::path& PatchwellProgram() {
    static const std::filesystem::path program =
        std::filesystem::path(PATCHWELL_BINARY_DIR) / "tools/patchwell/patchwell";
    return program;
}

DemoService::DemoService(const std::filesystem::path& data) {
    platform::SpawnOptions options;
    options.program = DemoServiceProgram();
    // Port 0 lets the system pick a free port, so services of parallel tests do not collide.
    options.arguments = {"--data", data.string(), "--listen", "127.0.0.1:0"};
    options.standard_output = platform::StreamSetup::kPipe;
    if (child_.Start(options) != 0) {
        return;
    }
    std::string line;
    pollfd ready{child_.Output().Get(), POLLIN, 0};
    char c = 0;
    // Reads byte by byte to stop right at the line's end. A silent child ends the loop after 10
    // seconds, and the 200-byte limit stops one that never ends its line.
    while (line.size() < 200 && poll(&ready, 1, 10000) == 1 && read(ready.fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    const std::string prefix = "listening on ";
    if (line.starts_with(prefix)) {
        base_url_ = line.substr(prefix.size());
    }
}

// The texts are matched to the element names by position. A null leaves its element out, an empty
// text writes an empty element, and an entry shorter than six leaves out the rest. Nothing is
// escaped, so the texts must already be valid XML content.
std::string ClientUpdates(const std::vector<std::vector<std::optional<std::string>>>& entries) {
    static constexpr std::array<const char*, 6> kNames = {
        "UPDATENAME", "UPDATESECTION", "EQUAL_OR_GREATER_THAN", "EQUAL_OR_SMALLER_THAN",
        "CMDLINE",    "DOWNLOADURL"};
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<SelfUpdateList xmlns=\"http://TAV/TAVWebService/\">\n  <Application>\n";
    for (const auto& entry : entries) {
        text += "    <Update>\n";
        for (size_t i = 0; i < kNames.size() && i < entry.size(); ++i) {
            if (entry[i]) {
                text += std::string("      <") + kNames[i] + ">" + *entry[i] + "</" + kNames[i] + ">\n";
            }
        }
        text += "    </Update>\n";
    }
    return text + "  </Application>\n</SelfUpdateList>\n";
}

}  // namespace selfupdate_test
