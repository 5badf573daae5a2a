#include "client/dialogs/item_details.h"

#include <charconv>

#include "ui/text/decimal_text.h"
#include "ui/text/message_contents.h"

namespace client {

namespace {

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
    details += FormatMegabytes(LeadingDecimalInteger(rows.Text(row, kFileSizeColumn)));
    details += u" MB\r\n- ";
    details += Text(texts, u"STR_UPDATE_MSG42");
    details += u" ";
    details += KindText(LeadingDecimalInteger(rows.Text(row, kKindColumn)), texts);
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
