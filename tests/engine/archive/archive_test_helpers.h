#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archive_test {

// A fresh folder for one test, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// Runs `argv` (the program found on PATH, no shell) in `folder`, output discarded; its exit status or -1.
int Run(const std::vector<std::string>& argv, const std::filesystem::path& folder = {});

// One entry of an archive written with python3's zipfile: Entry("a.txt", "data").Stored().Attributes(x).
struct PlannedEntry {
    std::string name;
    std::string data;
    bool deflate = true;
    std::optional<std::uint32_t> externalAttributes;  // default: regular file, mode 0644
    int createSystem = 3;                             // 3 Unix, 0 MS-DOS
    std::optional<std::uint16_t> dosDate;             // with dosTime: the entry's DOS date and time
    std::uint16_t dosTime = 0;
    std::string extra;  // the extra field, in both headers

    PlannedEntry Stored() const {
        PlannedEntry copy = *this;
        copy.deflate = false;
        return copy;
    }
    PlannedEntry Attributes(std::uint32_t external, int host = 3) const {
        PlannedEntry copy = *this;
        copy.externalAttributes = external;
        copy.createSystem = host;
        return copy;
    }
    PlannedEntry Dos(std::uint16_t date, std::uint16_t time) const {
        PlannedEntry copy = *this;
        copy.dosDate = date;
        copy.dosTime = time;
        return copy;
    }
    PlannedEntry Extra(std::string field) const {
        PlannedEntry copy = *this;
        copy.extra = std::move(field);
        return copy;
    }
};

inline PlannedEntry Entry(std::string name, std::string data = {}) {
    PlannedEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    return entry;
}

// A folder entry made on Unix.
inline PlannedEntry Folder(std::string name) {
    return Entry(std::move(name)).Stored().Attributes((040755u << 16) | 0x10);
}

// Writes `entries` into `zip`; with `streamed` the archive is written as a stream, so every entry carries a
// data descriptor. False when python3 failed.
bool WritePythonZip(const std::filesystem::path& zip, const std::vector<PlannedEntry>& entries,
                    bool streamed = false);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Offset of `needle` in `bytes` from `from`; npos when absent.
std::size_t Find(const std::string& bytes, std::string_view needle, std::size_t from = 0);
void PatchLe16(std::string& bytes, std::size_t offset, std::uint16_t value);
void PatchLe32(std::string& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t ReadLe32(const std::string& bytes, std::size_t offset);

// Offsets of the local header and the central-directory record of the entry named `name`.
std::size_t LocalHeaderOf(const std::string& zip, std::string_view name);
std::size_t CentralRecordOf(const std::string& zip, std::string_view name);

// Writes a ZIP of one stored entry under traditional encryption with the empty password; its header's check
// byte is right only when `check_byte_matches`.
bool WriteEncryptedZip(const std::filesystem::path& zip, const std::string& name, const std::string& data,
                       bool check_byte_matches);

// The descriptors this process has open.
int CountOpenDescriptors();

// Every path below `root`, relative and sorted; folders end in '/'.
std::vector<std::string> ListTree(const std::filesystem::path& root);

// Deterministic bytes that deflate to about a third of their size.
std::string SampleData(std::size_t size, unsigned seed);

}  // namespace archive_test
