// The two input drivers: a text in memory and an open stream.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "scanner_actions.h"
#include "scanner_classifier.h"
#include "scanner_context.h"
#include "scanner_name_run.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kStreamBlockSize = 64 * 1024;
constexpr size_t kMemoryBlockSize = 64 * 1024;

// Offset of the first "<" in the block, or size. Texts between tags are mostly short, so the search
// starts inline rather than with a library call.
size_t FindLess(const char* data, size_t size) {
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i less = _mm_set1_epi8('<');
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, less)));
        if (found != 0) {
            return at + static_cast<size_t>(__builtin_ctz(found));
        }
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == '<') {
            return at;
        }
    }
    return size;
}

struct MachineRelease {
    void operator()(ScanMachine* machine) const { ReleaseScanner(machine); }
};

struct FileCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};

// One parse: the machine instance it holds and its context. Everything is given back on destruction.
class ScanSession {
public:
    explicit ScanSession(const QXHandlerTable& handler) : m_machine(AcquireScanner()) {
        m_context.machine = m_machine.get();
        m_context.handler = handler;
        m_context.openTags.reset(TagStackCreate());
        m_context.attributes.reset(HashtableCreate());
    }

    bool Ready() const {
        return m_machine != nullptr && m_context.openTags != nullptr && m_context.attributes != nullptr;
    }

    // Feeds a block of input; -1 as soon as a byte is refused. Runs that the state tables would take one
    // byte at a time without any event (text inside an element, the rest of a tag name) are taken whole;
    // the outcome is the same. Text of a writable block goes to the handler in place, since the scan
    // has passed it; text of a read-only one is copied first.
    int Feed(const char* data, size_t size) { return Feed(data, size, nullptr); }
    int Feed(char* data, size_t size) { return Feed(data, size, data); }

    // The end of the input: 0 only when it comes between tags with no element open.
    int Finish() { return m_machine->Feed(m_context, EventClass::EvEnd, 0) < 0 ? -1 : 0; }

private:
    // writable is data itself when the block may be handed out for writing, else null.
    int Feed(const char* data, size_t size, char* writable) {
        ScanMachine& machine = *m_machine;
        size_t at = 0;
        while (at < size) {
            const ScanState state = machine.state();
            if (state == ScanState::Content && m_context.ElementOpen()) {
                // Inside an element every byte up to the next "<" is text.
                const size_t end = at + FindLess(data + at, size - at);
                DeliverRun(data + at, end - at, writable != nullptr ? writable + at : nullptr);
                at = end;
                if (at < size) {
                    // The "<" itself only opens a tag, as the table's transition for it does.
                    machine.SetState(ScanState::ContentTagOpen);
                    ++at;
                    continue;
                }
            } else if (state == ScanState::ContentTagOpen) {
                const size_t taken = TakePlainTag(data, size, at);
                if (taken == kRefused) {
                    return -1;
                }
                if (taken != 0) {
                    at += taken;
                    continue;
                }
            } else if (state == ScanState::StartTagName || state == ScanState::EndTagName) {
                const size_t end = at + TagNameRunLength(data + at, size - at);
                if (m_context.tagName.AppendRun(data + at, end - at) < 0) {
                    machine.SetState(ScanState::Failed);
                    return -1;
                }
                at = end;
            }
            if (at == size) {
                break;
            }
            const auto byte = static_cast<unsigned char>(data[at]);
            if (machine.Feed(m_context, ClassifyByte(byte), byte) < 0) {
                return -1;
            }
            ++at;
        }
        return 0;
    }

    static constexpr size_t kRefused = static_cast<size_t>(-1);

    // After a "<" in content: a tag without attributes that lies whole in the block ("name>", "name/>"
    // or "/name>") runs the actions the state tables would run for it, byte for byte. Returns the bytes
    // taken, 0 for anything else (left to the tables), or kRefused when the tag is refused.
    size_t TakePlainTag(const char* data, size_t size, size_t at) {
        using namespace scanner_actions;
        ScanMachine& machine = *m_machine;
        const bool endTag = data[at] == '/';
        const size_t nameAt = endTag ? at + 1 : at;
        if (nameAt >= size ||
            (!endTag && ClassifyByte(static_cast<unsigned char>(data[nameAt])) != EventClass::EvNameChar)) {
            return 0;
        }
        const size_t length = TagNameRunLength(data + nameAt, size - nameAt);
        const size_t after = nameAt + length;
        if (length == 0 || length >= kNameSize || after >= size) {
            return 0;
        }
        int result = 0;
        size_t taken = 0;
        if (endTag) {
            if (data[after] != '>') {
                return 0;
            }
            result = CloseElementNamed(m_context, data + nameAt, length);
            taken = after + 1 - at;
        } else if (data[after] == '>') {
            result = OpenElementNamed(m_context, data + nameAt, length);
            taken = after + 1 - at;
        } else if (data[after] == '/' && after + 1 < size && data[after + 1] == '>') {
            BeginStartTag(m_context, static_cast<unsigned char>(data[nameAt]));
            m_context.tagName.AppendRun(data + nameAt + 1, length - 1);
            result = EmptyElement(m_context, '>');
            taken = after + 2 - at;
        } else {
            return 0;
        }
        if (result < 0) {
            machine.SetState(ScanState::Failed);
            return kRefused;
        }
        machine.SetState(ScanState::Content);
        return taken;
    }

    // Hands the run over in pieces of at most one text run buffer, in place when it is writable.
    void DeliverRun(const char* text, size_t length, char* writable) {
        while (length > 0) {
            const size_t piece = std::min(length, m_context.textRun.size());
            char* buffer = writable;
            if (buffer == nullptr) {
                std::memcpy(m_context.textRun.data(), text, piece);
                buffer = m_context.textRun.data();
            } else {
                writable += piece;
            }
            m_context.DeliverCharacters(buffer, static_cast<int>(piece));
            text += piece;
            length -= piece;
        }
    }

    std::unique_ptr<ScanMachine, MachineRelease> m_machine;
    ScanContext m_context;
};

}  // namespace

int ScanBuffer(const char* text, size_t length, const QXHandlerTable* handler, TextHandover handover) {
    if (text == nullptr || handler == nullptr) {
        return -1;
    }
    // In place, nothing but the handler sees the text and it is trusted to leave it as it is: a text that
    // ends at its terminator is measured a block at a time as the scan goes, while the block is fresh in
    // the cache. A copied text is measured first, as a handler might write into the caller's buffer.
    const bool inPlace = handover == TextHandover::InPlace;
    if (length == 0 && !inPlace) {
        length = std::strlen(text);
    }
    try {
        ScanSession session(*handler);
        if (!session.Ready()) {
            return -1;
        }
        if (!inPlace) {
            return session.Feed(text, length) < 0 ? -1 : session.Finish();
        }
        auto* writable = const_cast<char*>(text);
        if (length != 0) {
            return session.Feed(writable, length) < 0 ? -1 : session.Finish();
        }
        for (;;) {
            const size_t block = ::strnlen(writable, kMemoryBlockSize);
            if (session.Feed(writable, block) < 0) {
                return -1;
            }
            if (block < kMemoryBlockSize) {
                return session.Finish();
            }
            writable += block;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int ScanFile(FILE* stream, const QXHandlerTable* handler) {
    if (stream == nullptr) {
        return -1;
    }
    const std::unique_ptr<FILE, FileCloser> file(stream);
    if (handler == nullptr) {
        return -1;
    }
    try {
        ScanSession session(*handler);
        if (!session.Ready()) {
            return -1;
        }
        std::vector<char> block(kStreamBlockSize);
        size_t got = 0;
        do {
            got = std::fread(block.data(), 1, block.size(), stream);
            if (session.Feed(block.data(), got) < 0) {
                return -1;
            }
        } while (got == block.size());
        if (std::ferror(stream) != 0) {
            return -1;  // a read error is not the end of the input
        }
        return session.Finish();
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
