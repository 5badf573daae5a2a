/*
 * Reads DMI attributes, each from its own file in one folder. A name is checked before it joins
 * the folder path, so it cannot lead elsewhere, and the file is then read to its end under a size
 * limit. The status tells the outcome; the value is filled only on success.
 */
#include "platform/dmi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine_root.h"

namespace platform {

namespace {

bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

// DMI strings are at most 64 KiB in the tables; anything longer is not a DMI attribute.
constexpr size_t kAttributeLimit = 65536;

}  // namespace

DmiTable DmiTable::OfCurrentMachine() {
    return DmiTable(CurrentMachineRoot().Sys() / "class" / "dmi" / "id");
}

bool DmiTable::IsAvailable() const {
    std::error_code error;
    // The overload with an error code turns a failed lookup into false instead of an exception.
    return std::filesystem::is_directory(folder_, error);
}

DmiAttribute DmiTable::Read(std::string_view name) const {
    DmiAttribute attribute;
    if (!IsPlainName(name)) {
        return attribute;
    }
    const std::filesystem::path path = folder_ / std::string(name);
    // A symbolic link as the last path component is refused and reads as unreadable.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        attribute.status = (errno == ENOENT || errno == ENOTDIR) ? DmiAttribute::Status::kAbsent
                                                                 : DmiAttribute::Status::kUnreadable;
        return attribute;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // The negative case comes first, so the cast sees no negative count. Exactly 65536 bytes
        // still pass.
        if (count < 0 || text.size() + static_cast<size_t>(count) > kAttributeLimit) {
            ::close(fd);
            attribute.status = DmiAttribute::Status::kUnreadable;
            return attribute;
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    // Removes one line end only; other trailing blanks belong to the value.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    attribute.status = DmiAttribute::Status::kPresent;
    attribute.value = std::move(text);
    return attribute;
}

}  // namespace platform
