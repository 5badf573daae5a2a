/*
 * Sorts list rows by one column's text, read as an integer, real number, text or date. Sort reads
 * each row once into a SortKey, sorts the keys together with their row indexes, and hands the
 * resulting order to ListRows::Reorder, which moves whole rows. Compare builds keys for just two
 * texts and uses the same CompareKeys, so both follow the same rules.
 */
#include "ui/list/list_sort.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "ui/list/sign_merge_sort.h"
#include "ui/text/decimal_text.h"

namespace ui {
namespace {

enum class SortKind { kNone, kInteger, kReal, kTextWithCase, kTextWithoutCase, kDate };

struct SortOrder {
    SortKind kind;
    int direction;
};

SortOrder OrderOf(int sort_type) {
    const int direction = sort_type < 0 ? -1 : 1;
    switch (sort_type) {
        case 1:
        case -1:
            return {SortKind::kInteger, direction};
        case 2:
        case -2:
            return {SortKind::kReal, direction};
        case 3:
        case -3:
            return {SortKind::kTextWithCase, direction};
        case 4:
        case -4:
            return {SortKind::kTextWithoutCase, direction};
        case 5:
        case -5:
            return {SortKind::kDate, direction};
        default:
            return {SortKind::kNone, direction};
    }
}

bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

std::size_t SkipBlanks(const std::u16string& text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    return at;
}

double ParseReal(const std::u16string& text) {
    std::size_t at = SkipBlanks(text);
    // std::from_chars takes a leading minus but not a plus.
    if (at < text.size() && text[at] == u'+') {
        ++at;
    }
    std::string ascii;
    // Stops at the first blank, control or non-ASCII character, so the cast to char loses nothing.
    // "12.5 kg" reads as 12.5, and text without a leading number stays 0.
    for (; at < text.size() && text[at] > u' ' && text[at] < 0x7F; ++at) {
        ascii.push_back(static_cast<char>(text[at]));
    }
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // std::from_chars leaves value untouched here, so the result is made by hand: "1e999" gives
    // HUGE_VAL, "-1e999" its negative, and "1e-999" gives 0.
    if (error == std::errc::result_out_of_range) {
        // Too large in magnitude, or too small: the exponent's sign says which.
        const std::string_view number(ascii.data(), end);
        // Only the matched part is searched, so an "e" in text after the number is not taken for
        // an exponent.
        const std::size_t exponent = number.find_first_of("eE");
        const bool tiny =
            exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        const double magnitude = tiny ? 0.0 : HUGE_VAL;
        value = !ascii.empty() && ascii.front() == '-' ? -magnitude : magnitude;
    }
    return value;
}

std::optional<QDateTime> ParseDate(const std::u16string& text) {
    const QString input = QString::fromStdU16String(text).trimmed();
    if (input.isEmpty()) {
        return std::nullopt;
    }
    const QLocale locale = QLocale::system();
    // Date with time is tried before date alone, and the short format before the long one; the
    // first that parses wins.
    for (QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime date_time = locale.toDateTime(input, format);
        if (date_time.isValid()) {
            return date_time;
        }
    }
    for (QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDate date = locale.toDate(input, format);
        if (date.isValid()) {
            // A date without a time becomes the start of its day, so it can be compared with texts
            // that carry a time.
            return date.startOfDay();
        }
    }
    return std::nullopt;
}

// A row's text read once for the sort's kind.
struct SortKey {
    // Filled for every kind, whereas each field below is filled only for its own kind and
    // otherwise keeps its default.
    std::u16string text;
    std::int64_t integer = 0;
    double real = 0;
    QString folded;
    std::optional<QDateTime> date;
};

SortKey MakeKey(std::u16string text, SortKind kind) {
    SortKey key;
    switch (kind) {
        case SortKind::kInteger:
            key.integer = LeadingDecimalInteger(text);
            break;
        case SortKind::kReal:
            key.real = ParseReal(text);
            break;
        case SortKind::kTextWithoutCase:
            // Folded once here so that the comparisons need not fold again.
            key.folded = QString::fromStdU16String(text).toCaseFolded();
            break;
        case SortKind::kDate:
            key.date = ParseDate(text);
            break;
        case SortKind::kTextWithCase:
        case SortKind::kNone:
            break;
    }
    // Moved last, because the cases above still read text.
    key.text = std::move(text);
    return key;
}

template <typename T>
int Sign(const T& first, const T& second) {
    return first < second ? -1 : (second < first ? 1 : 0);
}

int CompareKeys(const SortKey& first, const SortKey& second, SortOrder order) {
    int sign = 0;
    switch (order.kind) {
        case SortKind::kInteger:
            sign = Sign(first.integer, second.integer);
            break;
        case SortKind::kReal: {
            // Differences below 1 count as equal; so does a difference that is not a number.
            const double difference = first.real - second.real;
            // 1.0 and 1.9 compare equal, 1.0 and 2.5 give -1. Equality does not carry over: 1.0
            // equals 1.9 and 1.9 equals 2.8, yet 1.0 is less than 2.8. This is no strict weak
            // ordering, which std::sort and std::stable_sort require.
            sign = difference >= 1 ? 1 : (difference <= -1 ? -1 : 0);
            break;
        }
        case SortKind::kTextWithCase:
            sign = Sign(first.text, second.text);
            break;
        case SortKind::kTextWithoutCase:
            sign = Sign(first.folded, second.folded);
            break;
        case SortKind::kDate:
            // A missing date on either side leaves the sign 0, so here too equality does not carry
            // over from one pair to the next.
            if (first.date && second.date) {
                sign = Sign(*first.date, *second.date);
            }
            break;
        case SortKind::kNone:
            break;
    }
    // Negating the sign keeps 0 at 0, so equal rows stay in their order in a descending sort as
    // well; reversing a sorted list would turn them round.
    return sign * order.direction;
}

}  // namespace

int CListCtrlSortClass::Compare(const CSortItem& first, const CSortItem& second, int sort_type) {
    const SortOrder order = OrderOf(sort_type);
    return CompareKeys(MakeKey(first.text, order.kind), MakeKey(second.text, order.kind), order);
}

void CListCtrlSortClass::Sort(int sort_type) {
    const SortOrder order = OrderOf(sort_type);
    if (order.kind == SortKind::kNone) {
        return;
    }
    struct Entry {
        int row = 0;
        SortKey key;
    };
    std::vector<Entry> entries;
    entries.reserve(rows_.RowCount());
    for (int row = 0; row < rows_.RowCount(); ++row) {
        // A row with nothing in this column gives an empty text: 0 for the number kinds, no date
        // for the date kind.
        entries.push_back(Entry{row, MakeKey(rows_.Text(row, column_), order.kind)});
    }
    SignMergeSort(entries, [order](const Entry& first, const Entry& second) {
        return CompareKeys(first.key, second.key, order);
    });
    std::vector<int> permutation;
    permutation.reserve(entries.size());
    for (const Entry& entry : entries) {
        // Reorder wants the old row for each new place. Texts 30, 10, 20 under type 1 give 1, 2,
        // 0.
        permutation.push_back(entry.row);
    }
    rows_.Reorder(permutation);
}

}  // namespace ui
