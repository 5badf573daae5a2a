#pragma once

#include <filesystem>
#include <mutex>
#include <string>

// Test mode: the model name and serial number from "test.dat" in the product folder, and the test flag
// ("1" when the file was read at start, "0" otherwise) that the catalog request sends.
class TestMode {
public:
    // Reads the product folder's "test.dat": 1 when it was opened and read, 0 when it cannot be opened.
    // The caller sets the flag from the result.
    int ReadTestModeFile();
    // Same, for the file at `path`.
    int ReadTestModeFile(const std::filesystem::path& path);

    // One piece of a line (at most 99 bytes): "MODEL_NAME:value" or "SERIAL_NUMBER:value" after leading
    // blanks and tabs; the value ends at the first white space. Comments ('#', '*', ';') and other lines
    // are ignored.
    void ParseTestModeLine(const char* line);

    // Sets the text to `text`; an empty text clears it, a null pointer is ignored.
    void SetTestModelName(const char* text);
    void SetTestSerialNumber(const char* text);

    void SetTestFlag(bool on);
    // "1" or "0".
    std::string TestFlag() const;
    bool IsTestMode() const;

    std::string ModelName() const;
    std::string SerialNumber() const;

    // Back to the state before start: flag "0", texts empty.
    void Reset();

private:
    mutable std::mutex mutex_;
    std::string model_name_;
    std::string serial_number_;
    bool test_flag_ = false;
};

// The process's test-mode state, set once at program start.
TestMode& ProcessTestMode();
