/*
 * Prepares a machine for the product: folders, registry values, device records, certificates,
 * resource files and a start script. RunFirstRun first reads and checks its inputs into memory and
 * only then writes, so a bad profile or certificate stops it before anything has changed. The
 * helpers that can fail leave the reason in error, and the first failure ends the run; steps
 * already done stay. Folders come before the store and the files that live in them. A repeat run
 * writes the files anew but keeps profile values that are already set.
 */
#include "first_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/locale_language.h"
#include "platform/reg_text.h"
#include "platform/registry_store.h"
#include "platform/sysfs_devices.h"
#include "platform/unique_fd.h"

namespace {

namespace fs = std::filesystem;
using platform::RegistryStore;
namespace win32_error = platform::win32_error;

constexpr char kProductKey[] = "SOFTWARE\\NORVANE\\Norvane Patchwell";

// Reads errno, so it must be called before another call can change it.
std::string SystemError(const fs::path& path, const std::string& what) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// Gives an opened file or folder to root (when we are root) and takes write access from group and others.
bool Secure(int fd, const fs::path& path, mode_t mode, std::string& error) {
    // Working on the descriptor means that what is inspected is also what is changed, even if the
    // path is renamed meanwhile; path only serves the message.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = SystemError(path, "cannot inspect");
        return false;
    }
    if (::geteuid() == 0 && (info.st_uid != 0 || info.st_gid != 0) && ::fchown(fd, 0, 0) != 0) {
        error = SystemError(path, "cannot give to root");
        return false;
    }
    // The mask drops the file type: a folder's 040755 becomes 0755 and needs no change. fchmod
    // also ignores the umask, which a mode given to open does not.
    if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        error = SystemError(path, "cannot set the permissions of");
        return false;
    }
    return true;
}

// Creates `path` (with its parents) and secures it. A symbolic link or a file in its place is refused.
bool EnsureFolder(const fs::path& path, std::string& error) {
    std::error_code code;
    // A folder that already exists is no error here, so a repeat run gets on to the open and
    // Secure below. Parents made on the way are not secured; the caller has to list them itself.
    fs::create_directories(path, code);
    if (code) {
        error = "cannot create " + path.string() + ": " + code.message();
        return false;
    }
    const UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0) {
        error = SystemError(path, "not a plain folder:");
        return false;
    }
    return Secure(folder.Get(), path, 0755, error);
}

// Writes `text` to `path` through a temporary file in the same folder, flushed and renamed.
bool WriteFileAtomically(const fs::path& path, const std::string& text, mode_t mode, std::string& error) {
    // A leftover from a run that was cut short is removed first, since O_EXCL refuses an existing
    // name. The file starts as 0600 and gets its final mode from Secure. error must come in empty,
    // because a failed fsync or rename fills it only then.
    const fs::path temporary = path.string() + ".tmp";
    ::unlink(temporary.c_str());
    const UniqueFd file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0) {
        error = SystemError(temporary, "cannot create");
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(file.Get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = SystemError(temporary, "cannot write");
            ::unlink(temporary.c_str());
            return false;
        }
        // write may take fewer bytes than asked: if 60 of 100 are taken, the next turn sends the
        // remaining 40.
        written += static_cast<size_t>(n);
    }
    // The order matters: mode and contents are settled and flushed before rename puts them under
    // the real name, so a reader finds either the old file or the complete new one.
    if (!Secure(file.Get(), temporary, mode, error) || ::fsync(file.Get()) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error.empty()) {
            error = SystemError(path, "cannot write");
        }
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadFile(const fs::path& path, std::string& error) {
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        error = SystemError(path, "cannot open");
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (input.bad()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return text;
}

// A word for /bin/sh that stands for `text` exactly.
std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Between single quotes the shell gives no character a meaning except the quote itself. So
        // the quoting is closed, an escaped quote added and the quoting opened again: it's becomes
        // 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The result is always false, so a caller can fill error and return in one expression.
bool StoreFailed(const std::string& what, long status, std::string& error) {
    error = what + ": " + platform::RegistryStatusText(status);
    return false;
}

// True when the value a change sets is already there; such values are kept as they are.
bool ValueExists(RegistryStore& store, const platform::RegTextChange& change) {
    RegistryStore::KeyId key = 0;
    // A key that cannot be opened counts as holding no value, so the change goes on to
    // ApplyRegText.
    if (store.OpenKey(RegistryStore::kLocalMachine, change.key, key) != win32_error::kSuccess) {
        return false;
    }
    platform::RegistryValue value;
    return store.QueryValue(key, change.name, value) == win32_error::kSuccess;
}

// The machine profile's changes, read before anything is touched.
std::optional<platform::RegTextParse> ReadProfile(const fs::path& profile, std::string& error) {
    const std::optional<std::string> text = ReadFile(profile, error);
    if (!text) {
        return std::nullopt;
    }
    platform::RegTextParse parsed = platform::ParseRegText(*text);
    // An error_line of 0 means that the text was parsed; otherwise the message takes the form
    // file:line: reason.
    if (parsed.error_line != 0) {
        error = profile.string() + ":" + std::to_string(parsed.error_line) + ": " + parsed.error;
        return std::nullopt;
    }
    return parsed;
}

// The machine's language value from the system's locale (a machine without one runs in the C locale);
// none for a locale without a Windows language id, which leaves the value to the locale at run time.
std::optional<platform::RegTextChange> LanguageChange(const platform::MachineRoot& machine) {
    const std::string locale = platform::SystemLocaleName(machine.SystemLocaleFile()).value_or("C");
    const std::uint16_t id = platform::SeedLanguageIdFromLocale(locale);
    if (id == 0) {
        return std::nullopt;
    }
    // 16 bits need at most four hex digits plus the end mark. The padding keeps leading zeros:
    // 0x0409 becomes 0409.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(id));
    platform::RegTextChange change;
    change.kind = platform::RegTextChange::Kind::kSetValue;
    change.key = platform::kLanguageKey;
    change.name = "InstallLanguage";
    change.type = platform::REG_SZ;
    const std::string text(hex);
    change.data = platform::EncodeRegistryString(std::u16string(text.begin(), text.end()));
    return change;
}

bool SeedRegistry(const platform::MachineRoot& machine, const platform::RegTextParse& parsed,
                  const fs::path& profile, std::string& error) {
    long status = win32_error::kSuccess;
    const std::unique_ptr<RegistryStore> store = RegistryStore::Open(machine.RegistryDatabase(), status);
    if (!store) {
        return StoreFailed("cannot open the registry store " + machine.RegistryDatabase().string(), status,
                           error);
    }
    // Only additions: keys, and values not set yet. The profile never removes what the machine holds.
    std::vector<platform::RegTextChange> changes;
    platform::RegTextChange product_key;
    product_key.kind = platform::RegTextChange::Kind::kCreateKey;
    product_key.key = kProductKey;
    changes.push_back(product_key);
    std::vector<platform::RegTextChange> seeded = parsed.changes;
    // The language joins the profile's changes before the filter below, so a language value
    // already on the machine is kept.
    if (std::optional<platform::RegTextChange> language = LanguageChange(machine)) {
        seeded.push_back(std::move(*language));
    }
    for (const platform::RegTextChange& change : seeded) {
        using Kind = platform::RegTextChange::Kind;
        // A change of any other kind is dropped here. ValueExists asks the store while none of
        // these changes has been applied yet.
        if (change.kind == Kind::kCreateKey ||
            (change.kind == Kind::kSetValue && !ValueExists(*store, change))) {
            changes.push_back(change);
        }
    }
    int line = 0;
    status = platform::ApplyRegText(*store, changes, line);
    if (status != win32_error::kSuccess) {
        return StoreFailed(profile.string() + ":" + std::to_string(line) + ": the registry was not seeded",
                           status, error);
    }
    // Read access is enough for fchown and fchmod. Mode 0600 then keeps the store's file to its
    // owner, unlike the 0644 of the certificates.
    const UniqueFd database(::open(machine.RegistryDatabase().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (database.Get() < 0) {
        error = SystemError(machine.RegistryDatabase(), "cannot open");
        return false;
    }
    return Secure(database.Get(), machine.RegistryDatabase(), 0600, error);
}

// The device database from the PCI and USB devices the kernel shows.
bool SeedDevices(const platform::MachineRoot& machine, std::string& error) {
    const std::string release = platform::KernelRelease();
    long status = win32_error::kSuccess;
    const std::unique_ptr<RegistryStore> store = RegistryStore::Open(machine.RegistryDatabase(), status);
    // Without a store, the status left by Open goes straight to the return below, where the ||
    // reaches StoreFailed only on a failure.
    if (store) {
        status = platform::SyncSysfsDevices(*store, platform::ScanSysfsDevices(machine.Sys(), release));
    }
    return status == win32_error::kSuccess ||
           StoreFailed("the devices of " + machine.Sys().string() + " were not recorded", status, error);
}

std::optional<std::string> ReadCertificate(const fs::path& certificate, std::string& error) {
    std::optional<std::string> text = ReadFile(certificate, error);
    // The begin line may stand anywhere, so text before it is accepted, while a binary DER file is
    // refused. The body is not decoded here.
    if (text && text->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        error = certificate.string() + " is not a PEM certificate";
        return std::nullopt;
    }
    return text;
}

// The language files and help pages of `folder`, by name. Only plain files count; a name a window
// program would not read is left out.
std::optional<std::vector<std::pair<fs::path, std::string>>> ReadResources(const fs::path& folder,
                                                                           std::string& error) {
    std::vector<std::pair<fs::path, std::string>> resources;
    std::error_code code;
    fs::directory_iterator entries(folder, code);
    if (code) {
        error = "cannot read the resources folder " + folder.string() + ": " + code.message();
        return std::nullopt;
    }
    for (const fs::directory_entry& entry : entries) {
        const fs::path name = entry.path().filename();
        // Extensions are compared by case, so .DAT is skipped. is_regular_file follows links,
        // hence the separate link test. Passing code makes a failed query skip the entry instead
        // of throwing.
        if ((name.extension() != ".dat" && name.extension() != ".htm") || !entry.is_regular_file(code) ||
            entry.is_symlink(code)) {
            continue;
        }
        std::optional<std::string> text = ReadFile(entry.path(), error);
        if (!text) {
            return std::nullopt;
        }
        resources.emplace_back(name, std::move(*text));
    }
    return resources;
}

}  // namespace

bool RunFirstRun(const platform::MachineRoot& machine, const FirstRunOptions& options, std::string& error) {
    // The path ends up in a script that may be started from any folder, where a relative one would
    // point elsewhere.
    if (!options.tavdebug.is_absolute()) {
        error = "the debugger's path must be absolute: " + options.tavdebug.string();
        return false;
    }
    // X_OK can also succeed for a folder, which the second test rules out.
    if (::access(options.tavdebug.c_str(), X_OK) != 0 || !fs::is_regular_file(options.tavdebug)) {
        error = SystemError(options.tavdebug, "cannot use the debugger");
        return false;
    }
    const std::optional<platform::RegTextParse> profile = ReadProfile(options.profile, error);
    if (!profile) {
        return false;
    }
    std::vector<std::pair<fs::path, std::string>> certificates;
    for (const fs::path& certificate : options.trusted_certificates) {
        std::optional<std::string> text = ReadCertificate(certificate, error);
        if (!text) {
            return false;
        }
        certificates.emplace_back(certificate.filename(), std::move(*text));
    }
    std::vector<std::pair<fs::path, std::string>> resources;
    if (!options.resources.empty()) {
        std::optional<std::vector<std::pair<fs::path, std::string>>> read =
            ReadResources(options.resources, error);
        if (!read) {
            return false;
        }
        resources = std::move(*read);
    }
    const fs::path product = machine.ProgramFiles() / "norvane" / "Norvane Patchwell";
    // EnsureFolder secures just the last part of its path, so the product's parent folder has its
    // own entry, ahead of its children. The store's folder is here too, because SeedRegistry needs
    // it in place.
    const fs::path folders[] = {machine.ProgramFiles() / "norvane",
                                product,
                                product / "Downloads",
                                product / "Archives",
                                product / "TrustStore",
                                product / "Resource",
                                machine.Run(),
                                machine.RegistryDatabase().parent_path()};
    for (const fs::path& folder : folders) {
        if (!EnsureFolder(folder, error)) {
            return false;
        }
    }
    // SeedRegistry has released its store by the time SeedDevices opens the same database. If the
    // first fails, the || leaves the second out and error keeps the first reason.
    if (!SeedRegistry(machine, *profile, options.profile, error) || !SeedDevices(machine, error)) {
        return false;
    }
    for (const auto& [name, text] : certificates) {
        if (!WriteFileAtomically(product / "TrustStore" / name, text, 0644, error)) {
            return false;
        }
    }
    for (const auto& [name, text] : resources) {
        if (!WriteFileAtomically(product / "Resource" / name, text, 0644, error)) {
            return false;
        }
    }
    // exec puts the debugger in the shell's place, so its exit status is the script's, and "$@"
    // hands on the arguments unsplit. A debugger at /opt/a b/tool gives the line exec '/opt/a
    // b/tool' "$@".
    const std::string script =
        "#!/bin/sh\n"
        "# Starts the memory debugger that reads the BIOS identity strings.\n"
        "exec " +
        ShellQuote(options.tavdebug.string()) + " \"$@\"\n";
    // Written last, so on a first run the script appears only after the steps before it have
    // succeeded.
    return WriteFileAtomically(product / "TAVDebug.bat", script, 0755, error);
}
