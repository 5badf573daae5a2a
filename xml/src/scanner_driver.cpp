// The two input drivers: a text in memory and an open stream.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "scanner_classifier.h"
#include "scanner_context.h"

namespace {

constexpr size_t kStreamBlockSize = 64 * 1024;

struct MachineRelease {
    void operator()(ScanMachine* machine) const { ReleaseScanner(machine); }
};

struct FileCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};

// Bytes a tag name goes on with.
bool IsTagNameByte(unsigned char byte) {
    const EventClass event = ClassifyByte(byte);
    return event == EventClass::EvNameChar || event == EventClass::EvHyphen;
}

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
    // the outcome is the same.
    int Feed(const char* data, size_t size) {
        ScanMachine& machine = *m_machine;
        size_t at = 0;
        while (at < size) {
            const ScanState state = machine.state();
            if (state == ScanState::Content && m_context.ElementOpen()) {
                // Inside an element every byte up to the next "<" is text.
                const void* less = std::memchr(data + at, '<', size - at);
                const size_t end =
                    less == nullptr ? size : static_cast<size_t>(static_cast<const char*>(less) - data);
                DeliverRun(data + at, end - at);
                at = end;
            } else if (state == ScanState::StartTagName || state == ScanState::EndTagName) {
                size_t end = at;
                while (end < size && IsTagNameByte(static_cast<unsigned char>(data[end]))) {
                    ++end;
                }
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

    // The end of the input: 0 only when it comes between tags with no element open.
    int Finish() { return m_machine->Feed(m_context, EventClass::EvEnd, 0) < 0 ? -1 : 0; }

private:
    void DeliverRun(const char* text, size_t length) {
        while (length > 0) {
            const size_t piece = std::min(length, m_context.textRun.size());
            std::memcpy(m_context.textRun.data(), text, piece);
            m_context.DeliverCharacters(m_context.textRun.data(), static_cast<int>(piece));
            text += piece;
            length -= piece;
        }
    }

    std::unique_ptr<ScanMachine, MachineRelease> m_machine;
    ScanContext m_context;
};

}  // namespace

int ScanBuffer(const char* text, size_t length, const QXHandlerTable* handler) {
    if (text == nullptr || handler == nullptr) {
        return -1;
    }
    if (length == 0) {
        length = std::strlen(text);
    }
    try {
        ScanSession session(*handler);
        if (!session.Ready() || session.Feed(text, length) < 0) {
            return -1;
        }
        return session.Finish();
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
