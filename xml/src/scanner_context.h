#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "pebble_hashtable.h"
#include "scanner.h"
#include "tag_stack.h"

// A NUL-terminated text in a fixed buffer of Size bytes: at most Size - 1 characters.
template <size_t Size>
class FixedText {
public:
    const char* c_str() const { return m_data.data(); }
    size_t length() const { return m_length; }
    void Clear() {
        m_length = 0;
        m_data[0] = '\0';
    }
    // -1 when the text already fills the buffer. A NUL byte leaves the text as it is, as appending it to
    // a C string would.
    int Append(unsigned char byte) {
        if (byte == '\0') {
            return 0;
        }
        if (m_length + 1 >= Size) {
            return -1;
        }
        m_data[m_length++] = static_cast<char>(byte);
        m_data[m_length] = '\0';
        return 0;
    }
    // Appends bytes that hold no NUL; -1 (the text unchanged) when they do not all fit.
    int AppendRun(const char* bytes, size_t count) {
        if (m_length + count >= Size) {
            return -1;
        }
        std::memcpy(m_data.data() + m_length, bytes, count);
        m_length += count;
        m_data[m_length] = '\0';
        return 0;
    }
    void Start(unsigned char byte) {
        Clear();
        Append(byte);
    }

private:
    std::array<char, Size> m_data{};
    size_t m_length = 0;
};

struct TagStackDeleter {
    void operator()(TagStack* stack) const { TagStackFree(stack); }
};
struct HashtableDeleter {
    void operator()(PebbleHashtable* table) const { HashtableFree(table); }
};

inline constexpr size_t kNameSize = 100;   // names and keywords: at most 99 characters
inline constexpr size_t kValueSize = 255;  // attribute values: at most 254 characters
inline constexpr size_t kTextRunSize = 4096;

// Everything one parse needs; made fresh by the driver for each parse.
struct ScanContext {
    ScanMachine* machine = nullptr;
    QXHandlerTable handler{};
    std::unique_ptr<TagStack, TagStackDeleter> openTags;
    std::unique_ptr<PebbleHashtable, HashtableDeleter> attributes;
    int startPending = 1;
    int rootSeen = 0;
    bool attributesAdded = false;  // the attribute table may hold pairs or extra room since its last reset
    FixedText<kNameSize> tagName;
    FixedText<kNameSize> attrName;
    FixedText<kValueSize> attrValue;
    FixedText<kNameSize> keyword;
    FixedText<kNameSize> cdataKeyword;
    char textChar = '\0';
    std::array<char, kTextRunSize> textRun{};  // writable copy of a run of text handed to characters

    bool ElementOpen() const { return TagStackIsEmpty(openTags.get()) == 0; }
    void DeliverCharacters(char* buffer, int length) {
        handler.characters(handler.handler, buffer, 0, length);
    }
};

using Transition = int (*)(ScanContext& context, unsigned char byte);
using StateTable = std::array<Transition, kEventClassCount>;

// The 32 state tables, indexed by ScanState, each by EventClass.
extern const std::array<StateTable, kScanStateCount> kStateTables;

inline int ScanMachine::Feed(ScanContext& context, EventClass event, unsigned char byte) {
    return kStateTables[static_cast<size_t>(m_state)][static_cast<size_t>(event)](context, byte);
}
