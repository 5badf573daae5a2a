#pragma once

// Element names are stored behind a 4-byte prefix: the length in the low 31 bits, and the top bit set
// when the name is a heap block of its element's own (otherwise it lives in a parse's arena). The name
// itself is NUL-terminated, so it is handed out as is.

#include <cstdint>
#include <cstring>
#include <new>

inline constexpr std::size_t kNamePrefixSize = sizeof(std::uint32_t);
inline constexpr std::uint32_t kHeapNameBit = 0x80000000U;
inline constexpr std::size_t kLongestName = kHeapNameBit - 1;

inline std::uint32_t NamePrefix(const char* name) {
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, name - kNamePrefixSize, sizeof prefix);
    return prefix;
}

inline std::size_t NameLength(const char* name) {
    return NamePrefix(name) & ~kHeapNameBit;
}

// Writes prefix and name into room (kNamePrefixSize + length + 1 bytes) and returns the name's start.
inline const char* PlaceName(char* room, const char* name, std::size_t length, bool heap) {
    const std::uint32_t prefix = static_cast<std::uint32_t>(length) | (heap ? kHeapNameBit : 0U);
    std::memcpy(room, &prefix, sizeof prefix);
    char* text = room + kNamePrefixSize;
    std::memcpy(text, name, length);
    text[length] = '\0';
    return text;
}

// A heap copy of a NUL-terminated name; throws std::bad_alloc (also for a name too long to prefix).
inline const char* HeapName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length > kLongestName) {
        throw std::bad_alloc();
    }
    return PlaceName(new char[kNamePrefixSize + length + 1], name, length, true);
}

// Frees a heap name; an arena's name goes with its arena.
inline void FreeName(const char* name) noexcept {
    if ((NamePrefix(name) & kHeapNameBit) != 0) {
        delete[](name - kNamePrefixSize);
    }
}
