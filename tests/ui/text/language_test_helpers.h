#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/language_file.h"

namespace language_test {

// Writes `text` as UTF-16LE, behind the byte-order mark unless `with_mark` is false.
void WriteUtf16File(const std::filesystem::path& path, std::u16string_view text, bool with_mark = true);

// A language file in the usual layout: a prolog, the top element, the holder, a header and one entry
// per `entries` element, each given as the inner markup of the entry ("<k>KEY</k><v>TEXT</v>").
std::u16string LanguageFileText(const std::vector<std::u16string>& entries);

// Remembers what the loader reported.
class RecordingReporter : public LanguageFileReporter {
public:
    void ReportLoadFailure(const std::filesystem::path& file, const std::string& reason) override {
        files.push_back(file);
        reasons.push_back(reason);
    }
    std::vector<std::filesystem::path> files;
    std::vector<std::string> reasons;
};

// A fresh temporary folder, removed at its end.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace language_test
