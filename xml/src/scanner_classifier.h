/*
 * Fills a 256-entry table at compile time, so that classifying a byte is a single array read. The
 * class then selects the column of the current state's table, which decides what happens to the
 * byte.
 */
#pragma once

#include <array>

#include "scanner.h"

namespace scanner_detail {

constexpr std::array<EventClass, 256> BuildByteClasses() {
    std::array<EventClass, 256> classes{};
    // Bytes without an assignment below keep this class, including those from 128 up, so names are
    // limited to ASCII.
    classes.fill(EventClass::EvOther);
    for (int c = '0'; c <= '9'; ++c) {
        classes[c] = EventClass::EvNameChar;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        classes[c] = EventClass::EvNameChar;
        classes[c - 'A' + 'a'] = EventClass::EvNameChar;
    }
    classes['.'] = EventClass::EvNameChar;
    classes[':'] = EventClass::EvNameChar;
    classes['_'] = EventClass::EvNameChar;
    // Tab, line feed, vertical tab, form feed and carriage return.
    for (int c = 9; c <= 13; ++c) {
        classes[c] = EventClass::EvSpace;
    }
    classes[' '] = EventClass::EvSpace;
    classes['<'] = EventClass::EvLess;
    classes['>'] = EventClass::EvGreater;
    classes['['] = EventClass::EvOpenBracket;
    classes[']'] = EventClass::EvCloseBracket;
    classes['?'] = EventClass::EvQuestion;
    classes['!'] = EventClass::EvBang;
    classes['-'] = EventClass::EvHyphen;
    classes['/'] = EventClass::EvSlash;
    classes['='] = EventClass::EvEquals;
    classes['\''] = EventClass::EvApostrophe;
    classes['"'] = EventClass::EvQuote;
    return classes;
}

inline constexpr std::array<EventClass, 256> kByteClasses = BuildByteClasses();

}  // namespace scanner_detail

// Event class of one input byte (the end of the input is EvEnd and has no byte).
constexpr EventClass ClassifyByte(unsigned char byte) {
    return scanner_detail::kByteClasses[byte];
}
