// Linked against libQXXML.so alone: everything a program uses must be exported from it.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxxml/QXDom.h"
#include "qxxml/QXParser.h"

namespace {

// The callback has no context argument, so what it saw is gathered here as one "name
// attribute=value;" group per element.
std::string g_seen;

int RecordAttributes(const char* name, PebbleHashtable* attributes) {
    g_seen += name;
    // HashtableKeys fills an array supplied by the caller, so the count is asked for first and
    // compared with the number of keys written.
    std::vector<const char*> names(static_cast<size_t>(HashtableCount(attributes)));
    EXPECT_EQ(HashtableKeys(attributes, names.data()), static_cast<int>(names.size()));
    for (const char* attribute : names) {
        EXPECT_EQ(HashtableContains(attributes, attribute), 1);
        g_seen += std::string(" ") + attribute + "=" + HashtableGet(attributes, attribute);
    }
    EXPECT_EQ(HashtableGet(attributes, "missing"), nullptr);
    g_seen += ";";
    return 0;
}

TEST(PublicInterfaceTest, StartElementCallbackReadsTheAttributeTable) {
    g_seen.clear();
    QXParser parser;
    parser.setStartElement(&RecordAttributes);
    ASSERT_EQ(parser.load("<r b='2' a=\"1\"><c/><d k='v w'/></r>"), 0);
    // Attributes are expected in source order, b before a, whichever quotes they use.
    EXPECT_EQ(g_seen, "r b=2 a=1;c;d k=v w;");
    QXElement* root = parser.getDocument()->getDocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->getAttribute("a"), "1");
    // The three are c, d and r itself, although the search starts at r.
    EXPECT_EQ(root->getElementsByTagName("*")->getLength(), 3u);
}

}  // namespace
