#include "client/dialogs/item_details.h"

#include <charconv>
#include <limits>

#include "ui/text/message_contents.h"

namespace client {

namespace {

bool IsBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\v' || unit == u'\f';
}

std::u16string_view Text(const MessageContents& texts, std::u16string_view key) {
    return texts.LookupUiText(key);
}

std::u16string KindText(std::int64_t kind, const MessageContents& texts) {
    if (kind <= 10) {
        return std::u16string(Text(texts, u"STR_UPDATE_MSG43"));
    }
    if (kind <= 20) {
        return std::u16string(Text(texts, u"STR_UPDATE_MSG47"));
    }
    return std::u16string(Text(texts, u"STR_UPDATE_MSG55"));
}

}  // namespace

std::int64_t ReadDecimalInteger(std::u16string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        const int digit = text[at] - u'0';
        if (negative) {
            value = value < (kMin + digit) / 10 ? kMin : value * 10 - digit;
        } else {
            value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        }
    }
    return value;
}

std::u16string FormatMegabytes(std::int64_t bytes) {
    const double megabytes = static_cast<double>(bytes) * (1.0 / 1024) * (1.0 / 1024);
    char digits[64];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, megabytes, std::chars_format::fixed, 2);
    if (error != std::errc()) {
        return u"0.00";
    }
    return std::u16string(digits, end);
}

ItemDetails DescribeListRow(const ui::ListRows& rows, int row, const MessageContents& texts) {
    ItemDetails item;
    item.title = rows.Text(row, kNameColumn);
    item.needs_restart = rows.Text(row, kRestartColumn) == u"T";

    std::u16string& details = item.details;
    details += u"- ";
    details += Text(texts, u"STR_UPDATE_MSG34");
    details += u" : ";
    details += FormatMegabytes(ReadDecimalInteger(rows.Text(row, kFileSizeColumn)));
    details += u" MB\r\n- ";
    details += Text(texts, u"STR_UPDATE_MSG42");
    details += u" ";
    details += KindText(ReadDecimalInteger(rows.Text(row, kKindColumn)), texts);
    details += u"\r\n";
    if (rows.Text(row, kIndependentColumn) == u"1") {
        details += u"- ";
        details += Text(texts, u"STR_UPDATE_MSG50");
        details += u"\r\n";
    }
    details += u"- ";
    details += rows.Text(row, kDescriptionColumn);
    details += u"\r\n";
    return item;
}

ItemDetailsLayout LayOutItemDetails(bool needs_restart) {
    if (needs_restart) {
        return {QRect(40, 45, 440, 100), QPoint(20, 44), QPoint(480, 147), QRect(78, 153, 400, 47),
                QPoint(32, 149)};
    }
    return {QRect(40, 45, 440, 130), QPoint(20, 44), QPoint(480, 176), QRect(), QPoint()};
}

}  // namespace client
