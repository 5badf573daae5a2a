// Feeds arbitrary bytes to QXParser::load; checks that both drivers agree with the bare state machine
// fed one byte at a time; every few inputs the tree is also saved and read back.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pebble_hashtable.h"
#include "qxxml/QXDom.h"
#include "qxxml/QXParser.h"
#include "scanner.h"
#include "scanner_reference.h"

namespace {

// A private folder for the saved documents, removed when the fuzzer exits.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/qxxml fuzz XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~ScratchFolder() {
        if (!m_path.empty()) {
            ::unlink(File().c_str());
            ::rmdir(m_path.c_str());
        }
    }
    bool ok() const { return !m_path.empty(); }
    std::string File() const { return m_path + "/saved.xml"; }

private:
    std::string m_path;
};

// Folds the events into a hash; text is hashed byte by byte so that runs split differently agree.
class HashingHandler : public QXHandler {
public:
    uint64_t hash() const { return m_hash; }

protected:
    int startDocument() override { return Mark('S'); }
    int startElement(const char* name, PebbleHashtable* attributes) override {
        Mark('<');
        Text(name);
        std::vector<const char*> keys(static_cast<size_t>(HashtableCount(attributes)));
        HashtableKeys(attributes, keys.data());
        for (const char* key : keys) {
            Mark('=');
            Text(key);
            Mark('\'');
            Text(HashtableGet(attributes, key));
        }
        return 0;
    }
    int characters(char* buffer, int start, int length) override {
        if (!m_inText) {
            Mark('T');
            m_inText = true;
        }
        for (int i = 0; i < length; ++i) {
            Byte(static_cast<unsigned char>(buffer[start + i]));
        }
        return 0;
    }
    int endElement(const char* name) override {
        Mark('/');
        Text(name);
        return 0;
    }
    int endDocument() override { return Mark('E'); }

private:
    void Byte(unsigned char byte) { m_hash = (m_hash ^ byte) * 1099511628211ull; }
    int Mark(char tag) {
        m_inText = false;
        Byte(0xFF);
        Byte(static_cast<unsigned char>(tag));
        return 0;
    }
    void Text(const char* text) {
        for (; *text != '\0'; ++text) {
            Byte(static_cast<unsigned char>(*text));
        }
    }

    uint64_t m_hash = 14695981039346656037ull;
    bool m_inText = false;
};

void CheckDriversAgree(const uint8_t* data, size_t size) {
    HashingHandler reference;
    const int expected = ScanEachByte(data, size, *reference.getHandlerTable());

    HashingHandler memory;
    const int fromMemory =
        size == 0 ? -1 : ScanBuffer(reinterpret_cast<const char*>(data), size, memory.getHandlerTable());
    if (size > 0 && (fromMemory != expected || memory.hash() != reference.hash())) {
        std::abort();
    }
    if (size > 0) {
        std::vector<char> copy(data, data + size);
        FILE* stream = ::fmemopen(copy.data(), copy.size(), "rb");
        if (stream != nullptr) {
            HashingHandler fromStream;
            if (ScanFile(stream, fromStream.getHandlerTable()) != expected ||
                fromStream.hash() != reference.hash()) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder scratch;
    CheckDriversAgree(data, size);

    const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    QXParser parser;
    parser.setIgnoreWhitespaces(size % 2 == 0 ? 1 : 0);
    const int result = parser.load(text.c_str());
    QXDocument* document = parser.getDocument();
    if (result == 0 && scratch.ok() && size % 4 == 0) {
        const std::string path = scratch.File();
        if (document->save(path.c_str(), size % 8 == 0 ? 1 : 0) == 0) {
            // The library escapes nothing, so a saved text that holds markup bytes may not read back.
            QXParser reread;
            reread.loadFile(path.c_str());
        }
    }
    return 0;
}
