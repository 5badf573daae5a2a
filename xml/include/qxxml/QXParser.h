#pragma once

// Event parser of QXXML. The scanner reports five events (start of document, start tag with its
// attributes, text, end tag, end of document) to a QXHandler; QXParser is the handler that builds a
// QXDocument tree from them.
//
// Typical use: QXParser parser; if (parser.loadFile(path) == 0) read parser.getDocument(); the document
// belongs to the parser and lives until the parser is deleted or starts another parse.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qxxml/PebbleHashtable.h"
#include "qxxml/QXDom.h"
#include "qxxml/export.h"

class QXHandler;

// What the scanner is given for one parse: the handler that receives the events and the five functions
// that deliver them to it, in event order.
struct QXHandlerTable {
    QXHandler* handler;
    int (*startDocument)(QXHandler* handler);
    int (*startElement)(QXHandler* handler, const char* name, PebbleHashtable* attributes);
    int (*characters)(QXHandler* handler, char* buffer, int start, int length);
    int (*endElement)(QXHandler* handler, const char* name);
    int (*endDocument)(QXHandler* handler);
};

// Abstract receiver of the scanner's events. The order of the virtual operations is part of the
// library's interface.
class QXXML_API QXHandler {
public:
    QXHandler();
    QXHandler(const QXHandler&) = delete;
    QXHandler& operator=(const QXHandler&) = delete;

    // The table that routes a parse's events to this handler.
    const QXHandlerTable* getHandlerTable() const { return &m_table; }

protected:
    virtual int startDocument() = 0;
    // The attribute table stays the scanner's; read it with HashtableCount, HashtableKeys, HashtableGet.
    virtual int startElement(const char* name, PebbleHashtable* attributes) = 0;
    // length bytes of text at buffer + start (a run of text, at least one byte).
    virtual int characters(char* buffer, int start, int length) = 0;
    virtual int endElement(const char* name) = 0;
    virtual int endDocument() = 0;

public:
    virtual ~QXHandler();

private:
    static int __startDocument(QXHandler* handler);
    static int __startElement(QXHandler* handler, const char* name, PebbleHashtable* attributes);
    static int __characters(QXHandler* handler, char* buffer, int start, int length);
    static int __endElement(QXHandler* handler, const char* name);
    static int __endDocument(QXHandler* handler);

    QXHandlerTable m_table;
};

// Builds a QXDocument from XML text. Results are 0 for an accepted input and -1 otherwise; on -1 the
// document holds what was built up to the refusal and is not to be used.
class QXXML_API QXParser : public QXHandler {
public:
    using StartDocumentCallback = int (*)();
    using StartElementCallback = int (*)(const char* name, PebbleHashtable* attributes);
    using CharactersCallback = int (*)(char* buffer, int start, int length);
    using EndElementCallback = int (*)(const char* name);
    using EndDocumentCallback = int (*)();

    QXParser();
    ~QXParser() override;

    // Parses a NUL-terminated text. -1 also while this parser is already parsing (a load from one of its
    // own callbacks).
    int load(const char* text);
    // Parses the stream to its end and closes it in every case.
    int loadFile(FILE* stream);
    // Opens the file ("rb") and parses it; -1 when it cannot be opened (the parser is then unchanged).
    int loadFile(const char* path);

    // The document of the last parse; an empty document is created and kept when there is none yet.
    QXDocument* getDocument();

    // 1 (the default): element texts are trimmed at their end tags; 0 keeps them as read.
    void setIgnoreWhitespaces(int ignore);
    int isIgnoreWhitespace() const;

    // Callbacks run after the parser's own handling of each event; their results are ignored. The
    // characters callback is called once per byte of text.
    void setStartDocument(StartDocumentCallback callback);
    void setStartElement(StartElementCallback callback);
    void setCharacters(CharactersCallback callback);
    void setEndElement(EndElementCallback callback);
    void setEndDocument(EndDocumentCallback callback);

    // Only kept: events are not passed to this handler.
    void setUserSaxHandler(QXHandler* handler);
    int isUserSaxHandler() const;

protected:
    int startDocument() override;
    int startElement(const char* name, PebbleHashtable* attributes) override;
    int characters(char* buffer, int start, int length) override;
    int endElement(const char* name) override;
    int endDocument() override;

private:
    // measuredText: the input is a text that ends at its first NUL.
    template <typename Scan>
    int RunParse(bool measuredText, Scan scan);
    // Whether leading white space of an element's text may wait outside the content during this parse:
    // only when the end tag trims it away and no callback or derived class can look at the tree before.
    bool HoldsLeadingSpace() const;
    // After a refusal: puts the held white space back in front of the contents of the elements still open.
    void RestoreHeldSpace();
    // The arena's copy of the name of parent's next child (parent null: the root). Siblings tend to follow
    // each other in the same order, so the name that followed the previous sibling's last time is tried
    // before the arena's table.
    const char* InternedName(const char* name, const QXElement* parent);
    // The table for this parse: straight to this class's own handling when nothing can override it.
    const QXHandlerTable* ParseTable();
    static int DirectStartDocument(QXHandler* handler);
    static int DirectStartElement(QXHandler* handler, const char* name, PebbleHashtable* attributes);
    static int DirectCharacters(QXHandler* handler, char* buffer, int start, int length);
    static int DirectEndElement(QXHandler* handler, const char* name);
    static int DirectEndDocument(QXHandler* handler);

    QXHandler* m_pUserHandler = nullptr;
    QXNodeArena* m_pArena = nullptr;  // elements of the current parse; one reference is the parser's
    std::unique_ptr<QXDocument> m_pDocument;
    int m_ignoreWhitespace = 1;
    QXElement* m_pCurrent = nullptr;
    std::vector<QXElement*> m_elementStack;  // open elements above the current one, innermost last
    std::vector<const char*> m_attributeNames;
    bool m_holdLeadingSpace = false;       // HoldsLeadingSpace() when the parse started
    size_t m_openDepth = 0;                // elements started and not yet ended
    std::vector<std::string> m_heldSpace;  // per open depth: leading white space kept out of the content
    bool m_parsing = false;
    bool m_textWithoutNul = false;  // only the scanner calls characters, with text that holds no NUL
    QXHandlerTable m_directTable{};
    struct NameGuess {
        std::uintptr_t key = 0;  // NextChildKey() of the parent; 0: none
        const char* name = nullptr;
    };
    std::vector<NameGuess> m_nameGuesses;  // by key; names of the current arena

    StartDocumentCallback m_startDocument = nullptr;
    StartElementCallback m_startElement = nullptr;
    CharactersCallback m_characters = nullptr;
    EndElementCallback m_endElement = nullptr;
    EndDocumentCallback m_endDocument = nullptr;
};
