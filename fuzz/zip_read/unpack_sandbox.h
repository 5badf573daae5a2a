#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// A fresh folder per fuzz input: the input is written to "input" and unpacked into "out"; afterwards the
// folder must hold nothing but these two, with no link below "out", and is removed again.
class UnpackSandbox {
public:
    UnpackSandbox(const std::uint8_t* data, std::size_t size, const char* extension);
    UnpackSandbox(const UnpackSandbox&) = delete;
    UnpackSandbox& operator=(const UnpackSandbox&) = delete;
    // Aborts when anything was written outside "out".
    ~UnpackSandbox();

    std::string Input() const { return input_.string(); }
    std::string Out() const { return out_.string(); }

    // The cap on declared sizes for every fuzz input.
    static constexpr std::uint64_t kMaxUnpackedBytes = 16u << 20;

private:
    std::filesystem::path root_;
    std::filesystem::path folder_;
    std::filesystem::path input_;
    std::filesystem::path out_;
};
