/*
 * Reduces the system's language identifier to a small id and turns such an id into an English
 * name. The two steps belong together and need the same table value, since client and agent treat
 * Chinese differently. Names come from one constant table that is searched by bisection; they are
 * string literals, so the caller must not free them.
 */
#include "engine/common/os_language.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/locale_language.h"
#include "platform/machine_root.h"

namespace {

struct LanguageName {
    int id;
    const char* name;
};

// Sorted by id.
constexpr std::array kLanguageNames{
    LanguageName{0x01, "ARABIC"},     LanguageName{0x02, "BULGARIAN"},  LanguageName{0x03, "CATALAN"},
    LanguageName{0x04, "S-CHINESE"},  LanguageName{0x05, "CZECH"},      LanguageName{0x06, "DANISH"},
    LanguageName{0x07, "GERMAN"},     LanguageName{0x08, "GREEK"},      LanguageName{0x09, "ENGLISH"},
    LanguageName{0x0A, "SPANISH"},    LanguageName{0x0B, "FINNISH"},    LanguageName{0x0C, "FRENCH"},
    LanguageName{0x0D, "HEBREW"},     LanguageName{0x0E, "HUNGARIAN"},  LanguageName{0x0F, "ICELANDIC"},
    LanguageName{0x10, "ITALIAN"},    LanguageName{0x11, "JAPANESE"},   LanguageName{0x12, "KOREAN"},
    LanguageName{0x13, "DUTCH"},      LanguageName{0x14, "NORWEGIAN"},  LanguageName{0x15, "POLISH"},
    LanguageName{0x16, "PORTUGUESE"}, LanguageName{0x18, "ROMANIAN"},   LanguageName{0x19, "RUSSIAN"},
    LanguageName{0x1A, "CROATIAN"},   LanguageName{0x1B, "SLOVAK"},     LanguageName{0x1C, "ALBANIAN"},
    LanguageName{0x1D, "SWEDISH"},    LanguageName{0x1E, "THAI"},       LanguageName{0x1F, "TURKISH"},
    LanguageName{0x20, "URDU"},       LanguageName{0x21, "INDONESIAN"}, LanguageName{0x22, "UKRAINIAN"},
    LanguageName{0x23, "BELARUSIAN"}, LanguageName{0x24, "SLOVENIAN"},  LanguageName{0x25, "ESTONIAN"},
    LanguageName{0x26, "LATVIAN"},    LanguageName{0x27, "LITHUANIAN"}, LanguageName{0x29, "FARSI"},
    LanguageName{0x2A, "VIETNAMESE"}, LanguageName{0x2B, "ARMENIAN"},   LanguageName{0x2C, "AZERI"},
    LanguageName{0x2D, "BASQUE"},     LanguageName{0x2F, "MACEDONIAN"}, LanguageName{0x36, "AFRIKAANS"},
    LanguageName{0x37, "GEORGIAN"},   LanguageName{0x38, "FAEROESE"},   LanguageName{0x39, "HINDI"},
    LanguageName{0x3E, "MALAY"},      LanguageName{0x3F, "KAZAK"},      LanguageName{0x40, "KYRGYZ"},
    LanguageName{0x41, "SWAHILI"},    LanguageName{0x43, "UZBEK"},      LanguageName{0x44, "TATAR"},
    LanguageName{0x45, "BENGALI"},    LanguageName{0x46, "PUNJABI"},    LanguageName{0x47, "GUJARATI"},
    LanguageName{0x48, "ORIYA"},      LanguageName{0x49, "TAMIL"},      LanguageName{0x4A, "TELUGU"},
    LanguageName{0x4B, "KANNADA"},    LanguageName{0x4C, "MALAYALAM"},  LanguageName{0x4D, "ASSAMESE"},
    LanguageName{0x4E, "MARATHI"},    LanguageName{0x4F, "SANSKRIT"},   LanguageName{0x50, "MONGOLIAN"},
    LanguageName{0x56, "GALICIAN"},   LanguageName{0x57, "KONKANI"},    LanguageName{0x58, "MANIPURI"},
    LanguageName{0x59, "SINDHI"},     LanguageName{0x5A, "SYRIAC"},     LanguageName{0x60, "KASHMIRI"},
    LanguageName{0x61, "NEPALI"},     LanguageName{0x65, "DIVEHI"},     LanguageName{0x99, "T-CHINESE"},
};

static_assert(kLanguageNames.size() == 75);
// The binary search in GetLanguageName relies on ascending ids; a row added out of place stops the
// build instead of making lookups miss.
static_assert(std::is_sorted(kLanguageNames.begin(), kLanguageNames.end(),
                             [](const LanguageName& a, const LanguageName& b) { return a.id < b.id; }));

// Windows language identifiers hold the primary language in the low bits and the sublanguage from
// bit 10 up: 0x0404 is primary language 0x04 with sublanguage 1.
constexpr std::uint16_t kChineseTaiwan = 0x0404;
constexpr int kChinese = 0x04;
constexpr int kLastAgentId = 0x65;

}  // namespace

int GetOSLanguage(int& id, LanguageTable table) {
    const std::uint16_t language = platform::OsLanguageId(platform::CurrentMachineRoot());
    // This needs the full identifier: masking turns 0x0404 and 0x0804 alike into 0x04, and the
    // difference would be lost.
    if (language == kChineseTaiwan && table == LanguageTable::kClient) {
        id = kTraditionalChineseLanguage;
    } else {
        // Regional variants fall together: 0x0409 and 0x0809 both give 0x09, ENGLISH.
        id = language & 0xFF;
    }
    return 1;
}

// Returns null for an id without a name, so callers must check before using the text.
const char* GetLanguageName(int id, LanguageTable table) {
    if (table == LanguageTable::kAgent) {
        if (id == kChinese) {
            return "CHINESE";
        }
        // Ends the agent's range at DIVEHI, so the T-CHINESE row at 0x99 is reachable for the
        // client only.
        if (id > kLastAgentId) {
            return nullptr;
        }
    }
    const auto found =
        std::lower_bound(kLanguageNames.begin(), kLanguageNames.end(), id,
                         [](const LanguageName& entry, int value) { return entry.id < value; });
    // lower_bound finds the first row not below the id, which need not match: the unused 0x17
    // lands on 0x18, ROMANIAN, and the comparison turns that into null. An id above the last row
    // gives end(), which must be ruled out before the row is read.
    return found != kLanguageNames.end() && found->id == id ? found->name : nullptr;
}
