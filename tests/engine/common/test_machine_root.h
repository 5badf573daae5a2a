#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/machine_root.h"

// A fresh temporary machine root (with the blank of "Program Files") that is the current root while it
// lives; the previous root comes back and the folder is removed at its end.
class TestMachineRoot {
public:
    TestMachineRoot() : previous_(platform::CurrentMachineRoot()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "pw root-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary machine root");
        }
        base_ = pattern;
        platform::SetCurrentMachineRoot(platform::MachineRoot::Under(base_));
    }
    TestMachineRoot(const TestMachineRoot&) = delete;
    TestMachineRoot& operator=(const TestMachineRoot&) = delete;
    ~TestMachineRoot() {
        platform::SetCurrentMachineRoot(previous_);
        std::error_code error;
        std::filesystem::remove_all(base_, error);
    }

    const std::filesystem::path& Base() const { return base_; }
    const platform::MachineRoot& Root() const { return platform::CurrentMachineRoot(); }

private:
    platform::MachineRoot previous_;
    std::filesystem::path base_;
};
