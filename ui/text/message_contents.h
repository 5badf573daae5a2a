#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The UI text table: the key/value pairs of one language file, in file order, and the UI font face.
// Every window asks it for its texts by key. It is filled once at start-up and read-only afterwards.
class MessageContents {
public:
    static constexpr std::size_t kClientEntries = 100;
    static constexpr std::size_t kNotifierEntries = 18;
    // Units of a key or a value, the terminator of the fixed form included.
    static constexpr std::size_t kUnitsPerText = 2048;
    static constexpr std::size_t kMaxTextUnits = kUnitsPerText - 1;

    // An empty table with room for `capacity` entries.
    explicit MessageContents(std::size_t capacity = kClientEntries);
    MessageContents(const MessageContents&) = delete;
    MessageContents& operator=(const MessageContents&) = delete;
    virtual ~MessageContents();

    // The value of the first entry whose key equals `key` exactly, or "NO STRING". The view stays valid
    // as long as the table lives.
    std::u16string_view LookupUiText(std::u16string_view key) const;
    std::u16string GetUiFontName() const { return font_name_; }

    // Appends an entry; false (and nothing stored) when the table is full or a text is longer than
    // kMaxTextUnits.
    bool AddEntry(std::u16string key, std::u16string value);
    void SetUiFontName(std::u16string face) { font_name_ = std::move(face); }

    std::size_t Capacity() const { return capacity_; }
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        std::u16string key;
        std::u16string value;
    };

    std::size_t capacity_;
    std::vector<Entry> entries_;  // reserved to capacity_, so views into it never move
    std::u16string font_name_;
};
