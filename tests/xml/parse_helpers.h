#pragma once

#include <string>

#include "qxxml/QXParser.h"

namespace qxxml_test {

// Handler that writes every event into a trace: "S" start of document, "<name a=1 b=2>" start tag with
// its attributes in table order, "T:text" for text (runs that follow each other are joined), "</name>"
// end tag, "E" end of document; entries are separated by "|".
class RecordingHandler : public QXHandler {
public:
    const std::string& trace() const { return trace_; }

protected:
    int startDocument() override;
    int startElement(const char* name, PebbleHashtable* attributes) override;
    int characters(char* buffer, int start, int length) override;
    int endElement(const char* name) override;
    int endDocument() override;

private:
    void Add(const std::string& entry);

    std::string trace_;
    bool in_text_ = false;
};

// Runs the bare state machine over the input, one event per byte, without the drivers' shortcuts.
int ScanByteByByte(const std::string& input, const QXHandlerTable* handler);

// The tree as text: name, attributes in map order, "{content}" when there is content, then the children
// in brackets; "-" for a document without root. Walks without recursion.
std::string DumpTree(QXDocument* document);

}  // namespace qxxml_test
