#include "client/pages/page_behaviour_status.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

#include "engine/common/text_conversion.h"
#include "engine/settings/product_settings.h"
#include "engine/settings/registry.h"

namespace {

// The DWORD `name` of the product key: nullopt for a missing key, nullopt inside for a missing value.
std::optional<std::optional<uint32_t>> ReadSetting(const char* name) {
    CRegistry registry;
    if (registry.Open(kProductKeyPath) == 0) {
        return std::nullopt;
    }
    uint32_t value = 0;
    if (registry.ReadDword(name, value) == 0) {
        // Made in place: a moved-in empty optional makes an optimised build warn of its unset value.
        return std::optional<std::optional<uint32_t>>(std::in_place, std::nullopt);
    }
    return std::optional<uint32_t>{value};
}

std::u16string FormatStoredTime(const MessageContents& texts, const char* name) {
    const auto setting = ReadSetting(name);
    if (!setting || !*setting || **setting == 0) {
        return std::u16string(texts.LookupUiText(u"STR_UPDATE_MSG49"));
    }
    return FormatLocalTimeStamp(**setting);
}

std::u16string Joined(std::u16string_view first, std::u16string_view separator, std::u16string_view second) {
    std::u16string text(first);
    text += separator;
    text += second;
    return text;
}

}  // namespace

std::u16string FormatLocalTimeStamp(uint32_t seconds) {
    // Widened before the conversion, so a stamp past 2038 is a later date, not an earlier one.
    const std::time_t when = static_cast<std::time_t>(static_cast<uint64_t>(seconds));
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return Utf8ToWide(text);
}

std::u16string FormatLastCheckTime(const MessageContents& texts) {
    return FormatStoredTime(texts, kLastInquiryValue);
}

std::u16string FormatLastUpdateTime(const MessageContents& texts) {
    return FormatStoredTime(texts, kLastUpdateValue);
}

std::u16string FormatAutoUpdateMode(const MessageContents& texts) {
    const auto setting = ReadSetting(kLiveOptionValue);
    if (!setting) {
        return {};
    }
    if (!*setting) {
        return u" ";
    }
    static constexpr const char16_t* kDayKeys[] = {
        u"STR_UPDATE_MSG19", u"STR_UPDATE_MSG20", u"STR_UPDATE_MSG21", u"STR_UPDATE_MSG22",
        u"STR_UPDATE_MSG23", u"STR_UPDATE_MSG24", u"STR_UPDATE_MSG25", u"STR_UPDATE_MSG26"};
    const uint32_t code = **setting;
    if (code >= kLiveOptionEveryDay && code <= kLiveOptionSunday) {
        return Joined(texts.LookupUiText(kDayKeys[code - kLiveOptionEveryDay]), u", ",
                      texts.LookupUiText(u"STR_UPDATE_MSG17"));
    }
    switch (code) {
        case kLiveOptionDownloadThenNotify:
            return std::u16string(texts.LookupUiText(u"STR_UPDATE_MSG27"));
        case kLiveOptionNotifyOnly:
            return std::u16string(texts.LookupUiText(u"STR_UPDATE_MSG28"));
        case kLiveOptionNever:
            return std::u16string(texts.LookupUiText(u"STR_UPDATE_MSG29"));
        default:
            return {};
    }
}

StatusLines ReadStatusLines(const MessageContents& texts) {
    StatusLines lines;
    lines.last_check = Joined(texts.LookupUiText(u"STR_UPDATE_MSG08"), u" ", FormatLastCheckTime(texts));
    lines.last_update = Joined(texts.LookupUiText(u"STR_UPDATE_MSG09"), u" ", FormatLastUpdateTime(texts));
    lines.update_mode = Joined(texts.LookupUiText(u"STR_UPDATE_MSG10"), u" ", FormatAutoUpdateMode(texts));
    return lines;
}
