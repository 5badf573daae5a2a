/*
 * Turns Windows-style suffixes into native paths below the Program Files folder of the current
 * machine root. JoinSuffix splits and checks the suffix, and the other path functions pass its
 * refusal on as an empty string or path. The UTF-16 form converts to narrow text and back around
 * the narrow form. IsSafeFileName is a separate check on a bare name and touches no path.
 */
#include "engine/common/product_paths.h"

#include "engine/common/text_conversion.h"
#include "platform/machine_root.h"

std::optional<std::filesystem::path> JoinSuffix(const std::filesystem::path& base, std::string_view suffix) {
    std::filesystem::path result = base;
    std::size_t start = 0;
    // `start` may equal the size: "a\" yields "a", then an empty part that is skipped before the
    // loop ends.
    while (start <= suffix.size()) {
        const std::size_t end = suffix.find_first_of("\\/", start);
        const std::string_view part =
            suffix.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == ".." || part.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            result /= std::string(part);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (!suffix.empty() && (suffix.back() == '\\' || suffix.back() == '/')) {
        // Appending an empty path adds the trailing separator that the loop dropped.
        result /= "";
    }
    return result;
}

std::string GetProgramFilesPathA(std::string_view suffix) {
    const auto path = JoinSuffix(platform::CurrentMachineRoot().ProgramFiles(), suffix);
    return path ? path->string() : std::string();
}

std::u16string GetProgramFilesPathW(std::u16string_view suffix) {
    return AnsiToWide(GetProgramFilesPathA(WideToAnsi(suffix)));
}

std::filesystem::path ProductFolder() {
    // Dereferenced unchecked because the constant suffix holds no ".." or NUL; keep that true when
    // changing it.
    return *JoinSuffix(platform::CurrentMachineRoot().ProgramFiles(), kProductFolderSuffix);
}

std::filesystem::path ProductPath(std::string_view relative) {
    auto path = JoinSuffix(ProductFolder(), relative);
    return path ? *path : std::filesystem::path();
}

bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the < 0x20
        // test.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}
