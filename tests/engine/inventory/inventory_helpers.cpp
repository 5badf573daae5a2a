/*
 * Sets up the fake machine that the inventory tests read from, and runs programs for them. The
 * constructor makes a temporary folder and sets it as the current machine root for the whole
 * process; the writers then fill it with files, a BIOS image, the debugger script and registry
 * values. The destructor puts the root from the environment back before it deletes the folder. As
 * that root is shared, a test should have one such machine at a time.
 */
#include "inventory_helpers.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "engine/common/text_conversion.h"
#include "platform/machine_root.h"
#include "platform/process_spawn.h"
#include "platform/registry_store.h"

namespace {

// Between single quotes the shell takes everything literally except a single quote. That one is
// written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

platform::RegistryStore::KeyId CreateKey(platform::RegistryStore& store, const std::string& key) {
    platform::RegistryStore::KeyId id = 0;
    EXPECT_EQ(store.CreateKey(platform::RegistryStore::kLocalMachine, key, id), 0);
    return id;
}

}  // namespace

TestMachine::TestMachine() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the string
    // holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "pw-inventory-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder";
    }
    root_ = pattern;
    // ProductFolder builds on root_, so this must follow the assignment above.
    std::filesystem::create_directories(ProductFolder());
    platform::SetCurrentMachineRoot(platform::MachineRoot::Under(root_));
}

TestMachine::~TestMachine() {
    platform::SetCurrentMachineRoot(platform::MachineRoot::FromEnvironment());
    // With an error code the removal reports failure instead of throwing, and an exception leaving
    // a destructor would end the program.
    std::error_code error;
    std::filesystem::remove_all(root_, error);
}

std::filesystem::path TestMachine::ProductFolder() const {
    return root_ / "Program Files" / "norvane" / "Norvane Patchwell";
}

std::filesystem::path TestMachine::WriteFile(const std::filesystem::path& relative,
                                             const std::string& content) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode and truncation make the file exactly the given bytes, whatever was there before.
    // It is closed on return, so a caller can read it at once.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    return path;
}

void TestMachine::WriteDmi(const std::string& name, const std::string& value) const {
    WriteFile(std::filesystem::path("sys/class/dmi/id") / name, value + "\n");
}

std::filesystem::path TestMachine::WriteBiosImage(
    const std::vector<std::pair<uint16_t, std::string>>& texts) const {
    // 0x10000 bytes are a full segment, so any 16-bit offset lies inside. The replacement keeps
    // the length as long as a text ends within the segment: 18 characters at 0x1234 fill 0x1234 to
    // 0x1245.
    std::string image(0x10000, '\0');
    for (const auto& [offset, text] : texts) {
        image.replace(offset, text.size(), text);
    }
    return WriteFile("bios-f000.bin", image);
}

std::filesystem::path TestMachine::WriteDebuggerScript(const std::filesystem::path& image,
                                                       const std::vector<std::string>& switches) const {
    // exec replaces the shell with the debugger, so the process a test starts is the debugger
    // itself and no shell stands between them.
    std::string line = "exec " + ShellQuote(TAVDEBUG_PATH) + " --image " + ShellQuote(image.string());
    for (const std::string& option : switches) {
        line += " " + ShellQuote(option);
    }
    const std::filesystem::path script = ProductFolder() / "TAVDebug.bat";
    {
        // The inner block closes the file before anyone runs it, since unwritten text could still
        // be in the buffer and Linux can refuse to execute a file open for writing.
        std::ofstream file(script, std::ios::trunc);
        file << "#!/bin/sh\n" << line << "\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

void TestMachine::SetRegistryString(const std::string& key, const std::string& name,
                                    const std::string& value) const {
    long status = 0;
    // The database is found through the current machine root and not through root_, so the values
    // land in the machine whose root is set at the time of the call.
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr);
    const auto data = platform::EncodeRegistryString(AnsiToWide(value));
    EXPECT_EQ(store->SetValue(CreateKey(*store, key), name, platform::REG_SZ, data), 0);
}

void TestMachine::SetRegistryDword(const std::string& key, const std::string& name, uint32_t value) const {
    long status = 0;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr);
    // The bytes are stored lowest first on any host: 0x12345678 becomes 78 56 34 12.
    const uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    EXPECT_EQ(store->SetValue(CreateKey(*store, key), name, platform::REG_DWORD, data), 0);
}

std::vector<std::pair<uint16_t, std::string>> StandardBiosTexts() {
    // The first text starts four bytes into a row of sixteen, so the version is split over two
    // dump rows and a reader has to join them.
    return {{0x1234, "DiaG-A-B-P06A-2008"}, {0x2000, "BCPSYS 01 DEVELQ7Z"}};
}

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    platform::ChildProcess child;
    platform::SpawnOptions options;
    options.program = program;
    options.arguments = arguments;
    options.standard_output = platform::StreamSetup::kPipe;
    options.standard_error = platform::StreamSetup::kPipe;
    ProgramResult result;
    if (child.Start(options) != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    // Both pipes are watched together. Reading one to its end first could block for good once the
    // child has filled the other.
    pollfd fds[2] = {{child.Output().Get(), POLLIN, 0}, {child.Error().Get(), POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_streams = 2;
    while (open_streams > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A finished stream has its descriptor set to -1, which poll ignores.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(count));
            } else {
                // A read of 0 is the end of the stream, and a read error is treated the same way;
                // the loop ends when both streams have got here.
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    // Waiting comes after both streams have ended, so the child cannot be stuck on a full pipe. -1
    // stands for a missing exit code, as it does after a failed start.
    result.exit_code = child.Wait().value_or(-1);
    return result;
}
