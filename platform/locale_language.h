#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine_root.h"

namespace platform {

// The machine registry's key that holds "InstallLanguage".
inline constexpr std::string_view kLanguageKey = "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";

// The Windows language id (for example 0x0409, 0x0404) of a POSIX locale name such as "zh_TW.UTF-8";
// 0 for "C", "POSIX", an empty name or a language without a Windows id.
std::uint16_t LanguageIdFromLocale(std::string_view locale);

// The Windows language id of a hex text such as "0409" (InstallLanguage); 0 when it is not one.
std::uint16_t LanguageIdFromHexText(std::string_view text);

// The system's locale name for messages: LC_ALL, LC_MESSAGES or LANG (the first one set) of the
// environment, else of `locale_file` ("NAME=value" lines, as /etc/default/locale holds them, which is what
// a service started without a locale in its environment has). nullopt when neither sets one.
std::optional<std::string> SystemLocaleName(const std::filesystem::path& locale_file);

// The language id the machine's "InstallLanguage" is seeded with for a locale name: LanguageIdFromLocale,
// and English (0x0409) for the C and POSIX locales, whose messages are English.
std::uint16_t SeedLanguageIdFromLocale(std::string_view locale);

// The operating system's user-interface language: InstallLanguage under
// "SYSTEM\CurrentControlSet\Control\Nls\Language" in the machine's registry, else the locale of
// LC_ALL, LC_MESSAGES or LANG (the first one set); 0 when neither gives one.
std::uint16_t OsLanguageId(const MachineRoot& root);

}  // namespace platform
