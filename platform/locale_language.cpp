#include "platform/locale_language.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/registry_store.h"

namespace platform {

namespace {

// Codes may share an id: "hr", "bs" and "sr" all have 0x1A, and the older code "iw" has the id of
// "he".
struct LocaleLanguage {
    std::string_view code;  // ISO 639 language code
    std::uint8_t primary;   // Windows primary language id
};

// Sorted by code.
constexpr std::array kLocaleLanguages{
    LocaleLanguage{"af", 0x36},  LocaleLanguage{"ar", 0x01}, LocaleLanguage{"as", 0x4D},
    LocaleLanguage{"az", 0x2C},  LocaleLanguage{"be", 0x23}, LocaleLanguage{"bg", 0x02},
    LocaleLanguage{"bn", 0x45},  LocaleLanguage{"bs", 0x1A}, LocaleLanguage{"ca", 0x03},
    LocaleLanguage{"cs", 0x05},  LocaleLanguage{"da", 0x06}, LocaleLanguage{"de", 0x07},
    LocaleLanguage{"dv", 0x65},  LocaleLanguage{"el", 0x08}, LocaleLanguage{"en", 0x09},
    LocaleLanguage{"es", 0x0A},  LocaleLanguage{"et", 0x25}, LocaleLanguage{"eu", 0x2D},
    LocaleLanguage{"fa", 0x29},  LocaleLanguage{"fi", 0x0B}, LocaleLanguage{"fo", 0x38},
    LocaleLanguage{"fr", 0x0C},  LocaleLanguage{"gl", 0x56}, LocaleLanguage{"gu", 0x47},
    LocaleLanguage{"he", 0x0D},  LocaleLanguage{"hi", 0x39}, LocaleLanguage{"hr", 0x1A},
    LocaleLanguage{"hu", 0x0E},  LocaleLanguage{"hy", 0x2B}, LocaleLanguage{"id", 0x21},
    LocaleLanguage{"in", 0x21},  LocaleLanguage{"is", 0x0F}, LocaleLanguage{"it", 0x10},
    LocaleLanguage{"iw", 0x0D},  LocaleLanguage{"ja", 0x11}, LocaleLanguage{"ka", 0x37},
    LocaleLanguage{"kk", 0x3F},  LocaleLanguage{"kn", 0x4B}, LocaleLanguage{"ko", 0x12},
    LocaleLanguage{"kok", 0x57}, LocaleLanguage{"ks", 0x60}, LocaleLanguage{"ky", 0x40},
    LocaleLanguage{"lt", 0x27},  LocaleLanguage{"lv", 0x26}, LocaleLanguage{"mk", 0x2F},
    LocaleLanguage{"ml", 0x4C},  LocaleLanguage{"mn", 0x50}, LocaleLanguage{"mni", 0x58},
    LocaleLanguage{"mr", 0x4E},  LocaleLanguage{"ms", 0x3E}, LocaleLanguage{"nb", 0x14},
    LocaleLanguage{"ne", 0x61},  LocaleLanguage{"nl", 0x13}, LocaleLanguage{"nn", 0x14},
    LocaleLanguage{"no", 0x14},  LocaleLanguage{"or", 0x48}, LocaleLanguage{"pa", 0x46},
    LocaleLanguage{"pl", 0x15},  LocaleLanguage{"pt", 0x16}, LocaleLanguage{"ro", 0x18},
    LocaleLanguage{"ru", 0x19},  LocaleLanguage{"sa", 0x4F}, LocaleLanguage{"sd", 0x59},
    LocaleLanguage{"sk", 0x1B},  LocaleLanguage{"sl", 0x24}, LocaleLanguage{"sq", 0x1C},
    LocaleLanguage{"sr", 0x1A},  LocaleLanguage{"sv", 0x1D}, LocaleLanguage{"sw", 0x41},
    LocaleLanguage{"syr", 0x5A}, LocaleLanguage{"ta", 0x49}, LocaleLanguage{"te", 0x4A},
    LocaleLanguage{"th", 0x1E},  LocaleLanguage{"tr", 0x1F}, LocaleLanguage{"tt", 0x44},
    LocaleLanguage{"uk", 0x22},  LocaleLanguage{"ur", 0x20}, LocaleLanguage{"uz", 0x43},
    LocaleLanguage{"vi", 0x2A},  LocaleLanguage{"zh", 0x04},
};

// LanguageIdFromLocale searches the table by halves, which would miss entries in a table out of
// order. A row added in the wrong place stops the build here.
static_assert(std::is_sorted(kLocaleLanguages.begin(), kLocaleLanguages.end(),
                             [](const LocaleLanguage& a, const LocaleLanguage& b) {
                                 return a.code < b.code;
                             }));

constexpr std::uint8_t kChinese = 0x04;
// A language id holds the primary language in its low 10 bits and the sub-language above them.
// Sub-language 1 is 0x0400, so "en" with 0x09 becomes 0x0409.
constexpr std::uint16_t kDefaultSubLanguage = 0x01 << 10;

struct ChineseRegion {
    std::string_view territory;
    // The full id, sub-language included: 0x0C04 is sub-language 3 (0x0C00) with primary 0x04.
    std::uint16_t id;
};

constexpr std::array kChineseRegions{
    ChineseRegion{"TW", 0x0404}, ChineseRegion{"CN", 0x0804}, ChineseRegion{"HK", 0x0C04},
    ChineseRegion{"SG", 0x1004}, ChineseRegion{"MO", 0x1404},
};

// Every failure, from a missing store to a value of the wrong type, gives 0, so the caller can
// simply try the next source.
std::uint16_t RegistryLanguageId(const MachineRoot& root) {
    std::error_code error;
    // Only read a store that exists; opening would create one.
    if (!std::filesystem::is_regular_file(root.RegistryDatabase(), error)) {
        return 0;
    }
    long status = win32_error::kSuccess;
    auto store = RegistryStore::Open(root.RegistryDatabase(), status);
    // Both the pointer and the status must be good before the store is used.
    if (!store || status != win32_error::kSuccess) {
        return 0;
    }
    RegistryStore::KeyId key = 0;
    if (store->OpenKey(RegistryStore::kLocalMachine, kLanguageKey, key) != win32_error::kSuccess) {
        return 0;
    }
    RegistryValue value;
    if (store->QueryValue(key, "InstallLanguage", value) != win32_error::kSuccess ||
        (value.type != REG_SZ && value.type != REG_EXPAND_SZ)) {
        return 0;
    }
    const std::u16string units = DecodeRegistryUnits(value.data);
    std::string text;
    for (const char16_t unit : units) {
        // Registry text may carry a terminating null, and what follows it is not part of the
        // value.
        if (unit == u'\0') {
            break;
        }
        // Narrowing to char would drop the high byte and could turn a foreign letter into a digit:
        // 0x0430 would become 0x30, which is '0'.
        if (unit > 0x7F) {
            return 0;
        }
        text.push_back(static_cast<char>(unit));
    }
    return LanguageIdFromHexText(text);
}

constexpr std::array<std::string_view, 3> kLocaleVariables{"LC_ALL", "LC_MESSAGES", "LANG"};

std::optional<std::string> EnvironmentLocaleName() {
    for (const std::string_view name : kLocaleVariables) {
        const char* locale = secure_getenv(std::string(name).c_str());
        if (locale != nullptr && *locale != '\0') {
            return std::string(locale);
        }
    }
    return std::nullopt;
}

std::uint16_t EnvironmentLanguageId() {
    const std::optional<std::string> locale = EnvironmentLocaleName();
    return locale ? LanguageIdFromLocale(*locale) : 0;
}

// The value of a "NAME=value" line, without the quotes a shell file may put around it.
std::string Unquoted(std::string_view value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
        value.remove_suffix(1);
    }
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

std::optional<std::string> FileLocaleName(const std::filesystem::path& locale_file) {
    std::ifstream input(locale_file);
    std::array<std::string, kLocaleVariables.size()> values;
    for (std::string line; std::getline(input, line);) {
        std::string_view text(line);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        }
        if (text.starts_with("export ")) {
            text.remove_prefix(7);
        }
        const std::size_t equals = text.find('=');
        if (text.starts_with('#') || equals == std::string_view::npos) {
            continue;
        }
        for (std::size_t i = 0; i < kLocaleVariables.size(); ++i) {
            if (text.substr(0, equals) == kLocaleVariables[i]) {
                values[i] = Unquoted(text.substr(equals + 1));
            }
        }
    }
    for (const std::string& value : values) {
        if (!value.empty()) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::uint16_t LanguageIdFromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::string_view head = locale.substr(0, locale.find_first_of(".@"));
    // For "de_AT.UTF-8" the head is "de_AT", giving language "de" and territory "AT". The result
    // is 0x0407, because the territory counts only for Chinese.
    const std::size_t separator = head.find('_');
    const std::string_view language = head.substr(0, separator);
    const std::string_view territory =
        separator == std::string_view::npos ? std::string_view() : head.substr(separator + 1);
    const auto found = std::lower_bound(
        kLocaleLanguages.begin(), kLocaleLanguages.end(), language,
        [](const LocaleLanguage& entry, std::string_view code) { return entry.code < code; });
    // lower_bound gives the first code not below the one sought, which need not be equal. "C"
    // sorts before "af", so it lands on "af" and is turned down here.
    if (found == kLocaleLanguages.end() || found->code != language) {
        return 0;
    }
    if (found->primary == kChinese) {
        for (const auto& region : kChineseRegions) {
            // The comparison is exact, so a lower-case "tw" does not match.
            if (region.territory == territory) {
                return region.id;
            }
        }
        // Chinese without a territory, or with one not in the table, gets the same id as "CN".
        return 0x0804;
    }
    return kDefaultSubLanguage | found->primary;
}

std::uint16_t LanguageIdFromHexText(std::string_view text) {
    // Four hex digits fill exactly 16 bits, so the sum below cannot overflow.
    if (text.empty() || text.size() > 4) {
        return 0;
    }
    std::uint16_t id = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            // One bad character rejects the whole text, so a "0x" prefix is not accepted.
            return 0;
        }
        // "0409" runs through 0, 4, 0x40 and 0x409.
        id = static_cast<std::uint16_t>(id * 16 + digit);
    }
    return id;
}

std::optional<std::string> SystemLocaleName(const std::filesystem::path& locale_file) {
    std::optional<std::string> name = EnvironmentLocaleName();
    return name ? name : FileLocaleName(locale_file);
}

std::uint16_t SeedLanguageIdFromLocale(std::string_view locale) {
    const std::string_view head = locale.substr(0, locale.find_first_of(".@"));
    if (head == "C" || head == "POSIX") {
        return kDefaultSubLanguage | 0x09;
    }
    return LanguageIdFromLocale(locale);
}

std::uint16_t OsLanguageId(const MachineRoot& root) {
    const std::uint16_t id = RegistryLanguageId(root);
    return id != 0 ? id : EnvironmentLanguageId();
}

}  // namespace platform
