#pragma once

#include <string>

namespace qxxml_test {

// A fresh folder (its path holds a blank) removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole file as bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
// Writes bytes to path, replacing it.
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace qxxml_test
