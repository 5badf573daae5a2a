#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>

// How a package is unpacked. The defaults are the client's form.
struct UnpackOptions {
    // The agent's form: its own log lines for every failing step.
    bool agentLog = false;
    // The agent's test mode ("T:"): a pause after each 16 KB block an unzip writes.
    std::chrono::milliseconds blockPause{0};
    // How to pause; empty for std::this_thread::sleep_for.
    std::function<void(std::chrono::milliseconds)> pause;
    // An archive whose declared sizes add up to more than this (or more than the free space of the
    // target's file system) is refused before anything is written.
    std::uint64_t maxUnpackedBytes = std::numeric_limits<std::uint64_t>::max();
};
