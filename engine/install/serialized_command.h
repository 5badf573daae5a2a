#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/update_item.h"

// The text of one queued command: ITEMCMD, then "|" and each argument, "(null)" for an empty one.
inline constexpr std::string_view kNullArgument = "(null)";
inline constexpr char kCommandSeparator = '|';
// A command string is built in 512 bytes: at most 511 characters.
inline constexpr std::size_t kMaxCommandLength = 511;

// Command keywords of the queue.
inline constexpr std::string_view kUninstallProgramKeyword = "UNINSTALL_ADDREMOVEPROGRAM";
inline constexpr std::string_view kUninstallDeviceKeyword = "UNINSTALL_DEVICEMANAGER";
inline constexpr std::string_view kInstallDeviceKeyword = "INSTALL_DEVICEMANAGER";
inline constexpr std::string_view kGeneralExecutionKeyword = "GENERAL_EXECUTION";
inline constexpr std::string_view kResetKeyword = "RESET";

// The command string of `command`; none when a field holds the separator (it would split into other
// fields) or the string would exceed kMaxCommandLength.
std::optional<std::string> BuildSerializedCommand(const UpdateCommand& command);

// The REG_MULTI_SZ data of an item's queue value: each command string as UTF-16 with its NUL, commands
// with an empty ITEMCMD left out. None when a command string is refused or the data would exceed the
// 1,024 bytes the runner reads. `strings` receives the command strings written, in order.
std::optional<std::vector<uint8_t>> BuildQueueValueData(const std::vector<UpdateCommand>& commands,
                                                        std::size_t count, std::vector<std::string>& strings);

// ASCII upper case, as the runner compares keywords.
std::u16string UpperCaseKeyword(std::u16string_view keyword);
