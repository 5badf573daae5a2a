#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A fresh machine root in its own temporary folder (with a blank in "Program Files"), made the current
// machine root for the test's life and removed afterwards.
class TestMachine {
public:
    TestMachine();
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path ProductFolder() const;

    // Writes `content` to `relative` below the root, creating folders.
    std::filesystem::path WriteFile(const std::filesystem::path& relative, const std::string& content) const;
    // sys/class/dmi/id/<name>, with the kernel's line end.
    void WriteDmi(const std::string& name, const std::string& value) const;
    // A segment image with each text at its offset.
    std::filesystem::path WriteBiosImage(const std::vector<std::pair<uint16_t, std::string>>& texts) const;
    // The product folder's "TAVDebug.bat": an executable script that starts tavdebug on `image`.
    std::filesystem::path WriteDebuggerScript(const std::filesystem::path& image,
                                              const std::vector<std::string>& switches = {}) const;
    // Seeds the registry with a REG_SZ value.
    void SetRegistryString(const std::string& key, const std::string& name, const std::string& value) const;
    void SetRegistryDword(const std::string& key, const std::string& name, uint32_t value) const;

private:
    std::filesystem::path root_;
};

// The segment image every BIOS test uses: version P06A and part code Q7Z.
std::vector<std::pair<uint16_t, std::string>> StandardBiosTexts();

struct ProgramResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs a program (no shell) and collects its output.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);
