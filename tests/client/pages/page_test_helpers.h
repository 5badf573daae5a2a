#pragma once
// Shared pieces of the page tests: a text table whose texts are their keys in brackets, the product key
// of a temporary machine, and catalog records.

#include <qxxml/QXDom.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/text/message_contents.h"

namespace page_test {

// Every key the pages look up, each with the text "[KEY]".
const MessageContents& BracketTexts();
// "[KEY]" as the table gives it.
std::u16string Bracket(std::u16string_view key);

// Creates the product key of the current machine root and sets each DWORD value.
void SeedProductKey(const std::vector<std::pair<const char*, uint32_t>>& values);

// A document of ITEM records, each made of its fields in order (name, text; a null text makes an
// element without content).
class Records {
public:
    using Fields = std::vector<std::pair<const char*, const char*>>;
    explicit Records(const std::vector<Fields>& items);

    std::vector<QXElement*>& Items() { return items_; }
    QXDocument& Document() { return document_; }

private:
    QXDocument document_;
    std::vector<QXElement*> items_;
};

// The fields of an ordinary record.
Records::Fields Item(const char* id, const char* name, const char* kind, const char* independent = "0",
                     const char* date = "2008-11-03 10:20:30");

}  // namespace page_test
