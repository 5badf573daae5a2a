#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_database.h"
#include "platform/process_spawn.h"

// The actions the install commands take on the machine. Every one blocks until its action has ended.
// Programs are started with posix_spawn from an argv array, never through a shell, with no descriptor
// but the standard three.

// The emulated Uninstall key below HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kUninstallKeyPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Runs the uninstaller of the first Uninstall entry whose "DisplayName" equals `display_name` exactly
// ("QuietUninstallString", else "UninstallString"). 1 when the Uninstall key could be opened, else 0;
// `found` is 1 when such an entry was met.
int UninstallByDisplayName(std::u16string_view display_name, int& found);
// The same walk without running anything.
int IsInstalledByDisplayName(std::u16string_view display_name, int& found);

// Starts `command_line` (split by the Windows rules; the program must be an absolute path) in the
// caller's folder and environment and waits for its end. 1 when it was started, else 0.
int RunAndWait(std::u16string_view command_line);

// Starts the program `file_name` of the item's unpacked package (Archives\<item ID>\<file name>) in that
// folder with `options` as its arguments ("(null)": none), once its code signature verifies, and waits
// for its end. `file_name` is a relative name inside the package; ".." or an absolute path is refused.
// 1 when the program was started, else 0.
int LaunchFromArchives(std::u16string_view item_id, std::u16string_view file_name,
                       std::u16string_view options);
// The checks of LaunchFromArchives without the start: the program resolved, its signature verified and
// made executable, ready to start. None when it may not be started.
std::optional<platform::SpawnOptions> PrepareFromArchives(std::u16string_view item_id,
                                                          std::u16string_view file_name,
                                                          std::u16string_view options);
// Starts a prepared program and waits for its end. 1 when it was started, else 0.
int SpawnPrepared(const platform::SpawnOptions& spawn);

// Removes the first present device whose compatible or hardware IDs hold `hardware_id`, deleting its
// installed INF and the INF's precompiled twin from the Inf folder first. 1 when a device was removed.
int RemoveDeviceByHardwareId(std::u16string_view hardware_id);

// Installs the driver of the INF `inf_name` in the item's unpacked package for the present devices that
// carry `hardware_id`, when it matches them better than their driver. 1 on success.
int InstallDeviceDriver(std::u16string_view item_id, std::u16string_view inf_name,
                        std::u16string_view hardware_id);

// A program from a package opened once, its signature verified over that open file and made executable
// through it: the spawn runs exactly the bytes verified, even when the path is replaced meanwhile. It
// starts in the program's folder (a script finds its package's files there; its $0 is a /dev/fd name).
// None (logged) when it may not be started.
std::optional<platform::SpawnOptions> PrepareVerifiedProgram(const std::filesystem::path& program);

// The file `name` ('\' or '/' separated) inside `folder`. None when `name` is empty, absolute,
// drive-qualified or holds "..", or the path leads out of the folder through a link.
std::optional<std::filesystem::path> ResolveFileInFolder(const std::filesystem::path& folder,
                                                         std::string_view name);
// The file `name` inside the item's package folder, Archives\<item ID>\<name>. None when the ID is not a
// plain file name or `name` is empty, absolute, drive-qualified or holds "..", or the path leads out of
// the folder through a link.
std::optional<std::filesystem::path> ResolvePackageFile(std::string_view item_id, std::string_view name);
