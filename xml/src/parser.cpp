/*
 * Builds a QXDocument from the scanner's events. The load functions go through RunParse, which
 * chooses a handler table and runs the scan; the scanner then calls back through that table into
 * startDocument, startElement, characters, endElement and endDocument. These share m_pCurrent, the
 * element being filled, m_elementStack with its ancestors, and m_openDepth, which also selects the
 * slot of m_heldSpace where an element's leading white space waits outside its content.
 * startDocument replaces the document and the arena of the parse before.
 */
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "element_name.h"
#include "node_arena.h"
#include "parsed_element.h"
#include "pebble_hashtable.h"
#include "qxxml/QXDom.h"
#include "qxxml/QXParser.h"
#include "scanner.h"
#include "stringutil.h"

namespace {

// A power of two, since InternedName masks with the table size minus one.
constexpr size_t kNameGuesses = 256;

// Moves the white space at the start of [text, end) that a trim would take away to `held`; returns
// where the rest begins.
const char* HoldLeadingSpace(std::string& held, const char* text, const char* end) {
    const char* kept = text;
    while (kept < end && IsLeadingTrimChar(static_cast<unsigned char>(*kept)) != 0) {
        ++kept;
    }
    // Appended rather than assigned, because one run of white space can arrive in several calls of
    // characters.
    held.append(text, static_cast<size_t>(kept - text));
    return kept;
}

}  // namespace

// The table holds plain functions; each gets the handler back as its first argument and calls the
// matching method on it.
QXHandler::QXHandler()
    : m_table{this, &__startDocument, &__startElement, &__characters, &__endElement, &__endDocument} {}

QXHandler::~QXHandler() = default;

int QXHandler::__startDocument(QXHandler* handler) {
    return handler->startDocument();
}

int QXHandler::__startElement(QXHandler* handler, const char* name, PebbleHashtable* attributes) {
    return handler->startElement(name, attributes);
}

int QXHandler::__characters(QXHandler* handler, char* buffer, int start, int length) {
    return handler->characters(buffer, start, length);
}

int QXHandler::__endElement(QXHandler* handler, const char* name) {
    return handler->endElement(name);
}

int QXHandler::__endDocument(QXHandler* handler) {
    return handler->endDocument();
}

QXParser::QXParser() = default;

// Gives back only the parser's own references. m_pDocument is destroyed after this body, and its
// elements still hold theirs, so their memory lasts until then.
QXParser::~QXParser() {
    if (m_pArena != nullptr) {
        m_pArena->ReleaseCreator();
    }
}

template <typename Scan>
int QXParser::RunParse(bool measuredText, Scan scan) {
    // A load started from a handler of this same parser ends here, before it can disturb the
    // running parse.
    if (m_parsing) {
        return -1;
    }
    // A text measured by its terminator holds no NUL; a derived class may pass characters anything.
    m_textWithoutNul = measuredText && typeid(*this) == typeid(QXParser);
    // A guard object, so that the flag also falls when a handler throws something other than
    // bad_alloc.
    struct ParsingFlag {
        bool& flag;
        explicit ParsingFlag(bool& parsing) : flag(parsing) { flag = true; }
        ~ParsingFlag() { flag = false; }
    } parsing(m_parsing);
    // Fixed before the scan starts, as both characters and the choice of text handover in load
    // read it.
    m_holdLeadingSpace = HoldsLeadingSpace();
    int result = -1;
    try {
        result = scan(ParseTable()) == 0 ? 0 : -1;
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    // The elements still open never reach the trim in endElement, so their held white space goes
    // back into their contents.
    if (result != 0) {
        try {
            RestoreHeldSpace();
        } catch (const std::bad_alloc&) {
            m_openDepth = 0;
        }
    }
    return result;
}

// Holding is allowed only where nobody can look at a content during the parse: no derived class
// and no callback. The trim at the end tag would take this white space away anyway, so leaving it
// out of the content changes no finished element.
bool QXParser::HoldsLeadingSpace() const {
    return typeid(*this) == typeid(QXParser) && m_ignoreWhitespace == 1 && m_startDocument == nullptr &&
           m_startElement == nullptr && m_characters == nullptr && m_endElement == nullptr &&
           m_endDocument == nullptr;
}

// typeid gives the dynamic type. A plain QXParser gets the Direct functions, whose qualified calls
// bypass virtual dispatch; a derived class gets its own table, so that its overrides run.
const QXHandlerTable* QXParser::ParseTable() {
    if (typeid(*this) != typeid(QXParser)) {
        return getHandlerTable();
    }
    m_directTable = {this,
                     &DirectStartDocument,
                     &DirectStartElement,
                     &DirectCharacters,
                     &DirectEndElement,
                     &DirectEndDocument};
    return &m_directTable;
}

int QXParser::DirectStartDocument(QXHandler* handler) {
    return static_cast<QXParser*>(handler)->QXParser::startDocument();
}

int QXParser::DirectStartElement(QXHandler* handler, const char* name, PebbleHashtable* attributes) {
    return static_cast<QXParser*>(handler)->QXParser::startElement(name, attributes);
}

int QXParser::DirectCharacters(QXHandler* handler, char* buffer, int start, int length) {
    return static_cast<QXParser*>(handler)->QXParser::characters(buffer, start, length);
}

int QXParser::DirectEndElement(QXHandler* handler, const char* name) {
    return static_cast<QXParser*>(handler)->QXParser::endElement(name);
}

int QXParser::DirectEndDocument(QXHandler* handler) {
    return static_cast<QXParser*>(handler)->QXParser::endDocument();
}

void QXParser::RestoreHeldSpace() {
    // The open elements are the innermost m_openDepth of the current element and the ones under it.
    QXElement* element = m_pCurrent;
    auto below = m_elementStack.rbegin();
    // Slot depth - 1 belongs to the element at that depth. If the input breaks off inside b in
    // "<a> <b> x", the walk handles b with slot 1, then a with slot 0.
    for (size_t depth = m_openDepth; depth > 0 && element != nullptr; --depth) {
        std::string& held = m_heldSpace[depth - 1];
        if (!held.empty()) {
            // The held space came before the content, so the content is added behind it: two held
            // spaces and "x" become "  x".
            if (element->getContent() != nullptr) {
                held += element->getContent();
            }
            element->setContent(held.c_str());
            held.clear();
        }
        element = below != m_elementStack.rend() ? *below++ : nullptr;
    }
    m_openDepth = 0;
}

int QXParser::load(const char* text) {
    return RunParse(true, [this, text](const QXHandlerTable* table) {
        // The parser's own handling never writes into the text; a callback or derived class might.
        const TextHandover handover = m_holdLeadingSpace ? TextHandover::InPlace : TextHandover::Copied;
        return ScanBuffer(text, 0, table, handover);
    });
}

int QXParser::loadFile(FILE* stream) {
    // A refused stream is closed as well, so the caller gives it up in every case, as with
    // ScanFile.
    if (m_parsing) {
        if (stream != nullptr) {
            std::fclose(stream);
        }
        return -1;
    }
    return RunParse(false, [stream](const QXHandlerTable* table) { return ScanFile(stream, table); });
}

int QXParser::loadFile(const char* path) {
    if (path == nullptr || m_parsing) {
        return -1;
    }
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        return -1;
    }
    return loadFile(stream);
}

// Made on demand, so a caller gets an empty document before the first parse. The parser keeps
// ownership, and the next startDocument replaces it.
QXDocument* QXParser::getDocument() {
    if (m_pDocument == nullptr) {
        m_pDocument = std::make_unique<QXDocument>();
    }
    return m_pDocument.get();
}

// Only the value 1 turns trimming on; the tests compare with 1, not with zero.
void QXParser::setIgnoreWhitespaces(int ignore) {
    m_ignoreWhitespace = ignore;
}

int QXParser::isIgnoreWhitespace() const {
    return m_ignoreWhitespace;
}

void QXParser::setStartDocument(StartDocumentCallback callback) {
    m_startDocument = callback;
}

void QXParser::setStartElement(StartElementCallback callback) {
    m_startElement = callback;
}

void QXParser::setCharacters(CharactersCallback callback) {
    m_characters = callback;
}

void QXParser::setEndElement(EndElementCallback callback) {
    m_endElement = callback;
}

void QXParser::setEndDocument(EndDocumentCallback callback) {
    m_endDocument = callback;
}

void QXParser::setUserSaxHandler(QXHandler* handler) {
    m_pUserHandler = handler;
}

int QXParser::isUserSaxHandler() const {
    return m_pUserHandler != nullptr ? 1 : 0;
}

int QXParser::startDocument() {
    // These point to elements of the old document, so they are cleared before it is replaced.
    m_pCurrent = nullptr;
    m_elementStack.clear();
    m_openDepth = 0;
    m_pDocument = std::make_unique<QXDocument>();
    if (m_pArena != nullptr) {
        m_pArena->ReleaseCreator();
        // Set to null at once, because Create may throw and the destructor would otherwise release
        // the old arena a second time.
        m_pArena = nullptr;
    }
    m_pArena = QXNodeArena::Create();
    // The guesses point to names in the old arena, so none may outlive it.
    m_nameGuesses.assign(kNameGuesses, NameGuess{});
    if (m_startDocument != nullptr) {
        m_startDocument();
    }
    return 0;
}

// Guesses a name from its place: the key comes from the previous sibling's name, or from the
// parent's for a first child. In a list of records where "name" follows "id", the second record
// finds "name" by one comparison, without hashing. A wrong guess costs only the normal lookup,
// since length and bytes are checked.
inline const char* QXParser::InternedName(const char* name, const QXElement* parent) {
    const size_t length = std::strlen(name);
    const std::uintptr_t key = parent != nullptr ? parent->NextChildKey() : 0;
    NameGuess* guess = nullptr;
    if (key != 0 && !m_nameGuesses.empty()) {
        // Keys that fall on the same entry overwrite each other; the stored key tells them apart.
        guess = &m_nameGuesses[(key ^ key >> 12) & (m_nameGuesses.size() - 1)];
        if (guess->key == key && NameLength(guess->name) == length && SameBytes(guess->name, name, length)) {
            return guess->name;
        }
    }
    const char* interned = m_pArena->InternName(name, length);
    if (guess != nullptr) {
        *guess = {key, interned};
    }
    return interned;
}

int QXParser::startElement(const char* name, PebbleHashtable* attributes) {
    // The slots stay when elements end, so their buffers are reused by later elements at the same
    // depth; clearing drops what an earlier one left.
    if (m_heldSpace.size() <= m_openDepth) {
        m_heldSpace.resize(m_openDepth + 1);
    }
    m_heldSpace[m_openDepth].clear();
    ++m_openDepth;

    QXDocument* document = getDocument();
    // Without a document element the new element becomes the root; otherwise it goes under
    // m_pCurrent.
    const bool underRoot = document->getDocumentElement() != nullptr;
    QXElement* element = nullptr;
    if (m_pArena == nullptr || name == nullptr) {
        element = document->createElement(name);
    } else {
        try {
            const char* interned = InternedName(name, underRoot ? m_pCurrent : nullptr);
            element = new (*m_pArena) QXElement(document, interned, QXElement::ParsedName{});
        } catch (const std::bad_alloc&) {
            element = nullptr;
        }
    }
    if (element == nullptr) {
        return -1;
    }
    if (underRoot) {
        // The parent is stacked so that endElement can return to it. The root gets no entry, as it
        // has no parent element.
        m_elementStack.push_back(m_pCurrent);
        if (!m_pCurrent->AppendParsedChild(element)) {
            delete element;  // cannot happen for a fresh element; keeps the stack balanced all the same
            return -1;
        }
    } else if (document->appendChild(element) == nullptr) {
        delete element;
        return -1;
    }
    m_pCurrent = element;

    const int count = HashtableCount(attributes);
    if (count > 0) {
        // Sized first, because HashtableKeys fills the array through a bare pointer.
        m_attributeNames.resize(static_cast<size_t>(count));
        HashtableKeys(attributes, m_attributeNames.data());
        for (const char* attributeName : m_attributeNames) {
            element->setAttribute(attributeName, HashtableGet(attributes, attributeName));
        }
    }
    if (m_startElement != nullptr) {
        m_startElement(name, attributes);
    }
    return 0;
}

int QXParser::characters(char* buffer, int start, int length) {
    // Text before the first element has nowhere to go and refuses the input.
    if (m_pCurrent == nullptr) {
        return -1;
    }
    const char* text = buffer + start;
    const char* end = text + length;
    // NUL bytes are dropped, as appending them to a C string would.
    const bool hold = m_holdLeadingSpace && m_openDepth > 0;
    // Takes the text piece by piece: "ab", NUL, "cd" appends "ab" and then "cd".
    while (text < end) {
        // Only white space before the first kept byte is held; once there is content, later spaces
        // may lie inside it and are stored.
        if (hold && m_pCurrent->content_ == nullptr) {
            const char* kept = HoldLeadingSpace(m_heldSpace[m_openDepth - 1], text, end);
            if (kept > text) {
                text = kept;
                // Back to the loop test, since the run may have been white space to its end; the
                // content then stays null.
                continue;
            }
        }
        const auto* nul =
            m_textWithoutNul
                ? nullptr
                : static_cast<const char*>(std::memchr(text, '\0', static_cast<size_t>(end - text)));
        const char* pieceEnd = nul == nullptr ? end : nul;
        if (pieceEnd > text) {
            const auto size = static_cast<size_t>(pieceEnd - text);
            // A text that cannot be kept whole (memory, or longer than a content holds) refuses the input.
            const int appended = m_pArena != nullptr ? m_pCurrent->AppendParsedContent(*m_pArena, text, size)
                                                     : m_pCurrent->AppendContent(text, size);
            if (appended != 0) {
                return -1;
            }
        }
        text = pieceEnd + (nul == nullptr ? 0 : 1);
    }
    if (m_characters != nullptr) {
        // The callback gets one byte at a time with its index in the whole buffer: start 5 and
        // length 3 give calls for 5, 6 and 7, NUL bytes included.
        for (int i = 0; i < length; ++i) {
            m_characters(buffer, start + i, 1);
        }
    }
    return 0;
}

int QXParser::endElement(const char* name) {
    if (m_openDepth > 0) {
        --m_openDepth;
    }
    // Trimmed only here, when the content is complete: in "<a>x <b/>y</a>" the space after x is
    // inside the text of a and stays. This has to come before m_pCurrent moves to the parent.
    if (m_pCurrent != nullptr && m_ignoreWhitespace == 1 && m_pCurrent->content_ != nullptr) {
        m_pCurrent->TrimContent();
    }
    // At the root's end the stack is empty and m_pCurrent stays on the root; m_openDepth is then
    // 0, which keeps characters from holding space for it.
    if (!m_elementStack.empty()) {
        m_pCurrent = m_elementStack.back();
        m_elementStack.pop_back();
    }
    if (m_endElement != nullptr) {
        m_endElement(name);
    }
    return 0;
}

int QXParser::endDocument() {
    if (m_endDocument != nullptr) {
        m_endDocument();
    }
    return 0;
}
