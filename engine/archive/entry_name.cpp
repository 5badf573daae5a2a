/*
 * Reduces a raw archive entry name to folder levels and a last part relative to the unpack folder.
 * CleanEntryName cuts from the front until the name is neither rooted nor climbing, and
 * SplitEntryName then refuses what the cutting leaves behind, such as the trailing ".." of "a/..".
 * Splitting drops a trailing separator, so EndsWithSeparator has to be asked about the unsplit
 * name.
 */
#include "engine/archive/entry_name.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Position of the first inner "\..\" (any mix of separators), or npos.
std::size_t FindInnerParent(std::string_view name) {
    // Adding to i instead of subtracting from the size keeps names shorter than four characters
    // from wrapping the unsigned value.
    for (std::size_t i = 0; i + 3 < name.size(); ++i) {
        if (IsSeparator(name[i]) && name[i + 1] == '.' && name[i + 2] == '.' && IsSeparator(name[i + 3])) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool HasControlCharacter(std::string_view part) {
    for (const char c : part) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string CleanEntryName(std::string_view name) {
    // Each cut can expose another prefix, so the tests restart: "C:\..\x" becomes "\..\x", "..\x"
    // and then "x".
    for (;;) {
        if (name.size() >= 2 && name[1] == ':') {
            name.remove_prefix(2);
        } else if (!name.empty() && IsSeparator(name[0])) {
            name.remove_prefix(1);
        } else if (name.size() >= 3 && name[0] == '.' && name[1] == '.' && IsSeparator(name[2])) {
            name.remove_prefix(3);
        } else if (const std::size_t inner = FindInnerParent(name); inner != std::string_view::npos) {
            name.remove_prefix(inner + 4);
        } else {
            return std::string(name);
        }
    }
}

std::optional<std::vector<std::string>> SplitEntryName(std::string_view cleaned) {
    std::vector<std::string> parts;
    while (!cleaned.empty()) {
        std::size_t end = 0;
        while (end < cleaned.size() && !IsSeparator(cleaned[end])) {
            ++end;
        }
        const std::string_view part = cleaned.substr(0, end);
        if (part == ".." || HasControlCharacter(part)) {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        cleaned.remove_prefix(end < cleaned.size() ? end + 1 : end);
    }
    return parts;
}

bool EndsWithSeparator(std::string_view name) {
    return !name.empty() && IsSeparator(name.back());
}
