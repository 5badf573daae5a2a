#include "engine/selfupdate/self_update_version.h"

#include <array>
#include <charconv>
#include <string>

#include "engine/common/product_paths.h"

namespace {

// The four parts of `text`, or false when it is not a four-part version.
bool ParseVersion(std::string_view text, std::array<uint32_t, 4>& parts) {
    if (text.empty() || text.size() > kMaxVersionTextLength) {
        return false;
    }
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Tested before the part is stored: "1.2.3.4.5" arrives here with a count of 4 and is
        // refused before it could write past the array, and "1..3.4" is refused for its empty
        // part.
        if (count == parts.size() || part.empty()) {
            return false;
        }
        uint32_t value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Both tests are needed: "12x" parses as 12 but stops at the 'x', while 4294967296 is read
        // to its end and reports an overflow.
        if (error != std::errc() || end != part.data() + part.size()) {
            return false;
        }
        parts[count++] = value;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return count == parts.size();
}

bool Holds(const SelfUpdateEntry& entry, const FileVersion& own) {
    const int lower =
        CompareDottedVersion(entry.EQUAL_OR_GREATER_THAN, own.major, own.minor, own.build, own.revision);
    const int upper =
        CompareDottedVersion(entry.EQUAL_OR_SMALLER_THAN, own.major, own.minor, own.build, own.revision);
    return (lower == kVersionSmaller || lower == kVersionEqual) &&
           (upper == kVersionGreater || upper == kVersionEqual);
}

}  // namespace

int CompareDottedVersion(std::string_view text, uint32_t major, uint32_t minor, uint32_t build,
                         uint32_t revision) {
    std::array<uint32_t, 4> parts{};
    if (!ParseVersion(text, parts)) {
        return kVersionNotFourPart;
    }
    const std::array<uint32_t, 4> own = {major, minor, build, revision};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] != own[i]) {
            return own[i] < parts[i] ? kVersionGreater : kVersionSmaller;
        }
    }
    return kVersionEqual;
}

// The four outputs are written only on success and keep their values on a 0.
int GetTAVMainProgramVersion(uint32_t& major, uint32_t& minor, uint32_t& build, uint32_t& revision) {
    const std::string path = GetProgramFilesPathA(kClientProgramSuffix);
    FileVersion version;
    if (path.empty() || GetFileVersion(path, version) != 1) {
        return 0;
    }
    major = version.major;
    minor = version.minor;
    build = version.build;
    revision = version.revision;
    return 1;
}

SelfUpdateEntry* FindSelfUpdateEntry(SelfUpdateEntryList& entries, const FileVersion& own) {
    SelfUpdateEntry* found = nullptr;
    entries.ForEach([&](SelfUpdateEntry& entry) {
        if (Holds(entry, own)) {
            // Points at the entry inside the list, so it is valid only while the list keeps that
            // entry; returning false ends the walk.
            found = &entry;
            return false;
        }
        return true;
    });
    return found;
}

SelfUpdateEntry* FindSelfUpdateEntry(SelfUpdateEntryList& entries) {
    FileVersion own;
    if (GetTAVMainProgramVersion(own.major, own.minor, own.build, own.revision) != 1) {
        return nullptr;
    }
    return FindSelfUpdateEntry(entries, own);
}
