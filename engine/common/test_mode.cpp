/*
 * Holds a test model name, serial number and flag behind one mutex and fills the two texts from a
 * small text file. ReadTestModeFile feeds the file piece by piece to ParseTestModeLine, which uses
 * ScanValue to pick out a value and stores it through the setters. Reading does not touch the
 * flag; the caller sets it from the result. ProcessTestMode gives the one instance shared by the
 * process.
 */
#include "engine/common/test_mode.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"

namespace {

constexpr std::size_t kLineBufferSize = 100;

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first white-space-delimited word after `key` when `line` starts with it, as a "%s" scan takes it.
bool ScanValue(std::string_view line, std::string_view key, std::string& value) {
    if (line.substr(0, key.size()) != key) {
        return false;
    }
    std::string_view rest = line.substr(key.size());
    while (!rest.empty() && IsWhiteSpace(rest.front())) {
        rest.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < rest.size() && !IsWhiteSpace(rest[end])) {
        ++end;
    }
    if (end == 0) {
        return false;
    }
    value.assign(rest.substr(0, end));
    return true;
}

}  // namespace

int TestMode::ReadTestModeFile() {
    return ReadTestModeFile(ProductPath("test.dat"));
}

int TestMode::ReadTestModeFile(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "r"), &std::fclose);
    if (!file) {
        DebugTrace("[TEST_MODE] File Open Error..  path(%s)", path.c_str());
        return 0;
    }
    char buffer[kLineBufferSize];
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        // fgets stores at most 99 bytes and a NUL, so a longer line arrives in pieces, and each
        // piece is parsed as if it were a line of its own.
        if (std::fgets(buffer, sizeof buffer, file.get()) == nullptr) {
            if (std::ferror(file.get())) {
                // Lines parsed before a read error keep their effect.
                DebugTrace("[TEST_MODE] File Reading Error");
            }
            break;
        }
        ParseTestModeLine(buffer);
    }
    return 1;
}

void TestMode::ParseTestModeLine(const char* line) {
    if (line == nullptr) {
        return;
    }
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '\n' || text.front() == '#' || text.front() == '*' ||
        text.front() == ';') {
        return;
    }
    std::string value;
    // When a key appears on several lines, the last one with a value wins.
    if (ScanValue(text, "MODEL_NAME:", value)) {
        SetTestModelName(value.c_str());
    } else if (ScanValue(text, "SERIAL_NUMBER:", value)) {
        SetTestSerialNumber(value.c_str());
    }
}

void TestMode::SetTestModelName(const char* text) {
    if (text == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    model_name_ = text;
}

void TestMode::SetTestSerialNumber(const char* text) {
    if (text == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    serial_number_ = text;
}

void TestMode::SetTestFlag(bool on) {
    std::lock_guard lock(mutex_);
    test_flag_ = on;
}

std::string TestMode::TestFlag() const {
    // Goes through IsTestMode, which takes the lock; locking here as well would deadlock, as
    // std::mutex is not recursive.
    return IsTestMode() ? "1" : "0";
}

bool TestMode::IsTestMode() const {
    std::lock_guard lock(mutex_);
    return test_flag_;
}

std::string TestMode::ModelName() const {
    // Returns a copy made under the lock. Name and serial number are locked separately, so reading
    // both does not give one consistent pair while another thread writes.
    std::lock_guard lock(mutex_);
    return model_name_;
}

std::string TestMode::SerialNumber() const {
    std::lock_guard lock(mutex_);
    return serial_number_;
}

void TestMode::Reset() {
    std::lock_guard lock(mutex_);
    model_name_.clear();
    serial_number_.clear();
    test_flag_ = false;
}

TestMode& ProcessTestMode() {
    // Built on the first call; C++ makes that initialization thread-safe.
    static TestMode mode;
    return mode;
}
