#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// A folder whose contents are reached relative to the folder's own descriptor, one level at a time, never
// through a symbolic link, so an entry cannot be redirected out of the folder by a link planted inside it.
class ContainedFolder {
public:
    // Opens `path`, creating it and its parents when missing. The folder itself is the caller's choice and
    // may lie behind links. nullopt with `error` set when it cannot be opened.
    static std::optional<ContainedFolder> Open(std::string_view path, int& error);

    // Opens the existing folder `path`, which must not be a symbolic link itself. nullopt when it cannot.
    static std::optional<ContainedFolder> OpenExisting(const std::filesystem::path& path);

    // Makes `path` (its parent must exist) a folder only this account may enter, mode 0700: created when
    // missing, opened without following a link, checked to be this account's folder and narrowed through
    // its descriptor. nullopt with `refusal` saying why when it cannot be.
    static std::optional<ContainedFolder> OpenPrivate(const std::filesystem::path& path,
                                                      std::string& refusal);

    // The names of the folder's entries, "." and ".." left out.
    std::vector<std::string> EntryNames() const;

    // Removes `name` when it is a regular file of this account that no process holds locked, and still the
    // file that was checked when it goes. False when it stays.
    bool RemoveUnheldFile(const std::string& name) const;

    // Creates the folders `levels` below the folder, each when missing (mode 0755 whatever the umask).
    // 0 or an error number.
    int CreateFolders(std::span<const std::string> levels) const;

    // What to do with a file already at the target.
    enum class Existing {
        kReplace,         // a read-only file is replaced like any other
        kRefuseReadOnly,  // a file without its owner's write permission is kept and the creation fails
    };

    // Creates the file `parts.back()` anew in the folders `parts` before it (created when missing), with
    // exactly the permission bits `mode` without write for group and others (0666 gives 0644, whatever the
    // umask). An existing regular file is unlinked first; anything else in the way (a folder, a link) makes
    // the creation fail. An invalid descriptor with `error` set on failure.
    UniqueFd CreateFile(std::span<const std::string> parts, std::uint32_t mode, Existing existing,
                        int& error) const;

private:
    explicit ContainedFolder(UniqueFd fd) : fd_(std::move(fd)) {}

    // The folder `levels` below this one, created when missing.
    UniqueFd OpenLevels(std::span<const std::string> levels, int& error) const;

    UniqueFd fd_;
};

}  // namespace platform
