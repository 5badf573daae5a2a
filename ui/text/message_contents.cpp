/*
 * Keeps the text table as a plain list: adding appends up to a fixed limit, and a lookup scans
 * from the front.
 */
#include "ui/text/message_contents.h"

#include <utility>

namespace {

constexpr std::u16string_view kNoString = u"NO STRING";

}  // namespace

MessageContents::MessageContents(std::size_t capacity) : capacity_(capacity) {
    // AddEntry stops at this limit, so appending never reallocates. Short strings may keep their
    // characters inside the entry, and moving them would break views already handed out.
    entries_.reserve(capacity_);
}

MessageContents::~MessageContents() = default;

std::u16string_view MessageContents::LookupUiText(std::u16string_view key) const {
    for (const Entry& entry : entries_) {
        if (entry.key == key) {
            return entry.value;
        }
    }
    // Entries not filled yet have an empty key and an empty value.
    if (key.empty() && entries_.size() < capacity_) {
        return std::u16string_view();
    }
    return kNoString;
}

bool MessageContents::AddEntry(std::u16string key, std::u16string value) {
    if (entries_.size() >= capacity_ || key.size() > kMaxTextUnits || value.size() > kMaxTextUnits) {
        return false;
    }
    entries_.push_back(Entry{std::move(key), std::move(value)});
    return true;
}
