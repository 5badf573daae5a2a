/*
 * Feeds text and files to the parser and checks the return code, 0 or -1, together with the tree
 * that is left, which DumpTree flattens to one string. The tests cover refused input, trimming of
 * white space, node ownership, saving and reading back, callbacks, nested parses, very large input
 * and two threads at once. The callbacks are plain functions without context, so they report
 * through globals that a test must set or clear before it parses.
 */
#include "qxxml/QXParser.h"

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qxxml/QXDom.h"
#include "tests/xml/dom_helpers.h"
#include "tests/xml/parse_helpers.h"
#include "xml/src/pebble_hashtable.h"

namespace qxxml_test {
namespace {

std::string Repeat(const std::string& piece, size_t count) {
    std::string out;
    // Reserving the full size first spares the multi-megabyte inputs from growing the string again
    // and again.
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// The input is passed on as a C string, so it must not hold a NUL byte. The tree is written in the
// format of DumpTree.
struct TreeCase {
    const char* label;
    std::string input;
    int ignoreWhitespace;
    std::string tree;
};

// Text pieces of one element are joined before they are trimmed: "\n\t1\n\t" and "\n\t2\n" around
// a child become "1\n\t\n\t2", with the inner white space intact. Trimming happens at the end tag,
// so white space that follows the root's end tag is added to its content and stays, as in "a\r\n".
TEST(ParserTest, BuildsTheTreeFromAcceptedInput) {
    const TreeCase cases[] = {
        {"blank text trimmed away", "<r>  \t\r\n </r>", 1, "r"},
        {"blank text kept", "<r>  \t\r\n </r>", 0, "r{  \t\r\n }"},
        {"text trimmed at both ends", "<r>\n a b \n</r>", 1, "r{a b}"},
        {"leading form feed stays", "<r>\fa </r>", 1, "r{\fa}"},
        {"text around a child joined", "<r>1<c/>2</r>", 1, "r{12}(c)"},
        {"joined text trimmed once", "<r>\n\t1\n\t<c>x</c>\n\t2\n</r>", 1, "r{1\n\t\n\t2}(c{x})"},
        {"joined text untrimmed", "<r> 1 <c/> 2 </r>", 0, "r{ 1  2 }(c)"},
        {"references verbatim", "<r a='a&apos;b'>&lt;b&gt; &amp; c</r>", 1,
         "r a=a&apos;b{&lt;b&gt; &amp; c}"},
        {"white space after the root added", "<r>a</r>\r\n", 1, "r{a\r\n}"},
        {"white space after a blank root", "<r> </r>\n", 1, "r{\n}"},
        {"text after an empty root", "<r/>x", 1, "r{x}"},
        {"second top-level element is a child", "<r></r><s a='1'/>", 1, "r(s a=1)"},
        {"attributes in order", "<r b='2' a=\"1\" c='3'/>", 1, "r b=2 a=1 c=3"},
        {"cdata is text", "<r><![CDATA[ <x>&amp; ]]></r>", 1, "r{<x>&amp;}"},
        {"text before the root dropped", "<!--c-->x<r>y</r>", 1, "r{y}"},
        {"comment only", "<!-- c -->", 1, "-"},
        {"siblings and depth", "<a><b><c>1</c></b><d/><e k='v'>2</e></a>", 1, "a(b(c{1}),d,e k=v{2})"},
        {"declaration and doctype", "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<a>t</a>", 1, "a{t}"},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new parser for each case keeps the document and the white space setting of one case
        // out of the next.
        QXParser parser;
        parser.setIgnoreWhitespaces(c.ignoreWhitespace);
        EXPECT_EQ(parser.isIgnoreWhitespace(), c.ignoreWhitespace);
        ASSERT_EQ(parser.load(c.input.c_str()), 0);
        EXPECT_EQ(DumpTree(parser.getDocument()), c.tree);
    }
}

TEST(ParserTest, RefusalKeepsWhatWasBuiltUntilTheNextParse) {
    QXParser parser;
    // The input ends with r and d still open, which is refused, yet the finished child c and the
    // open d can both be read from the document.
    EXPECT_EQ(parser.load("<r><c>1</c><d>"), -1);
    EXPECT_EQ(DumpTree(parser.getDocument()), "r(c{1},d)");

    ASSERT_EQ(parser.load("<a/>"), 0);
    // The pointer is kept so that the loop can show that the document is the same object, not just
    // an equal tree built anew.
    QXDocument* document = parser.getDocument();
    // Input that fails before its first "<" leaves the document in place.
    for (const char* input : {"", "  x", "\xEF\xBB\xBF<b/>"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(parser.load(input), -1);
        EXPECT_EQ(parser.getDocument(), document);
        EXPECT_EQ(DumpTree(parser.getDocument()), "a");
    }
    EXPECT_EQ(parser.load(nullptr), -1);
    EXPECT_EQ(DumpTree(parser.getDocument()), "a");
    // A refusal after the first "<" starts a new document.
    EXPECT_EQ(parser.load("<b"), -1);
    EXPECT_EQ(DumpTree(parser.getDocument()), "-");
}

TEST(ParserTest, LoadFileReadsFilesAndRefusesWhatCannotBeParsed) {
    TempFolder folder;
    WriteBytes(folder.File("empty.xml"), "");
    // The NUL bytes are added as single characters because a string literal converted to
    // std::string would end at the first one.
    WriteBytes(folder.File("nul.xml"), std::string("<r>a") + '\0' + "b<c k='x" + '\0' + "y'/></r>");
    WriteBytes(folder.File("good.xml"), "<r>\r\n\t<c>1</c>\r\n</r>");

    QXParser parser;
    EXPECT_EQ(parser.loadFile(folder.File("missing.xml").c_str()), -1);
    EXPECT_EQ(DumpTree(parser.getDocument()), "-");  // an empty document
    // The casts pick the overload, one for a path and one for an open stream; a bare nullptr would
    // be ambiguous.
    EXPECT_EQ(parser.loadFile(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(parser.loadFile(static_cast<FILE*>(nullptr)), -1);
    EXPECT_EQ(parser.loadFile(folder.File("empty.xml").c_str()), -1);
    EXPECT_EQ(parser.loadFile(folder.path().c_str()), -1);  // a folder

    ASSERT_EQ(parser.loadFile(folder.File("good.xml").c_str()), 0);
    EXPECT_EQ(DumpTree(parser.getDocument()), "r(c{1})");
    // A file that cannot be opened leaves the tree of the last good load in place, unlike the
    // first call above, which had no earlier tree to keep.
    EXPECT_EQ(parser.loadFile(folder.File("missing.xml").c_str()), -1);
    EXPECT_EQ(DumpTree(parser.getDocument()), "r(c{1})");

    // NUL bytes are dropped from texts and values.
    ASSERT_EQ(parser.loadFile(folder.File("nul.xml").c_str()), 0);
    EXPECT_EQ(DumpTree(parser.getDocument()), "r{ab}(c k=xy)");

    ASSERT_EQ(parser.loadFile(std::fopen(folder.File("good.xml").c_str(), "rb")), 0);
    EXPECT_EQ(DumpTree(parser.getDocument()), "r(c{1})");
}

// Only its presence counts: once it is set, the parser under test takes the path that stores text
// at once, and the return value 0 adds nothing to that.
int IgnoreCharacters(char*, int, int) {
    return 0;
}

// Sees the root's content at its end tag, before the parser trims it.
class PeekingParser : public QXParser {
public:
    const std::string& seen() const { return seen_; }

protected:
    // The content must be read before the base call, because that call does the trimming. The
    // match is by name, so a nested element named like the root would also be recorded, and the
    // root's own end tag then overwrites it. A root must already exist when an end tag arrives.
    int endElement(const char* name) override {
        const QXElement* root = getDocument()->getDocumentElement();
        if (std::string(name) == root->getTagName()) {
            seen_ = root->getContent() != nullptr ? root->getContent() : "(none)";
        }
        return QXParser::endElement(name);
    }

private:
    std::string seen_;
};

// Parses the same bytes with and without a characters callback and demands equal trees, for both
// white space settings and also when the input is refused. The parser with the callback serves as
// the reference.
TEST(ParserTest, WhiteSpaceAheadOfTextEndsAsIfKeptUntilTheEndTag) {
    using namespace std::string_literals;
    struct SpaceCase {
        const char* label;
        std::string input;
        int result;
        std::string tree;  // with white space ignored
    };
    // A form feed behaves differently at the two ends: it stays in front of " x", but "\f\n" alone
    // leaves no content. Refused input never reaches the end tags, so its blanks stay untrimmed,
    // as in "r{  }(c{\t})". The s suffix keeps the bytes after an embedded NUL, which a plain
    // literal would lose.
    const SpaceCase cases[] = {
        {"all trim bytes", "<r> \r\n\t\v<c/>\f x \n</r>", 0, "r{\f x}(c)"},
        {"form feed only", "<r>\f\n</r>", 0, "r"},
        {"text after a child", "<r> <a> </a> text </r>", 0, "r{text}(a)"},
        {"NUL between blanks", "<r> \0 \0x</r>"s, 0, "r{x}"},
        {"blank after the root", "<r/> \n", 0, "r{ \n}"},
        {"blank after a second top element", "<a/><b> <c/> </b>\n", 0, "a{\n}(b(c))"},
        {"refused inside a child", "<r>  <c>\t", -1, "r{  }(c{\t})"},
        {"refused around a child", "<r>\n<c>1</c>\n<d>", -1, "r{\n\n}(c{1},d)"},
        {"refused under a second top element", "<a/><b> \t<c> x", -1, "a(b{ \t}(c{ x}))"},
        {"refused after NUL", "<r> \0 <c>"s, -1, "r{  }(c)"},
    };
    TempFolder folder;
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(folder.File("input.xml"), c.input);
        for (int ignore : {1, 0}) {
            SCOPED_TRACE(ignore);
            // A characters callback keeps every byte in the content as it arrives.
            QXParser keeping;
            keeping.setIgnoreWhitespaces(ignore);
            keeping.setCharacters(IgnoreCharacters);
            QXParser plain;
            plain.setIgnoreWhitespaces(ignore);
            ASSERT_EQ(keeping.loadFile(folder.File("input.xml").c_str()), c.result);
            ASSERT_EQ(plain.loadFile(folder.File("input.xml").c_str()), c.result);
            EXPECT_EQ(DumpTree(plain.getDocument()), DumpTree(keeping.getDocument()));
            // The expected tree in the table holds only for ignored white space; with the setting
            // off, the comparison with the reference parser is the whole check.
            if (ignore == 1) {
                EXPECT_EQ(DumpTree(plain.getDocument()), c.tree);
            }
            // Loading from a C string stops at the first NUL, so inputs that hold one can be
            // tested through the file only.
            if (c.input.find('\0') == std::string::npos) {
                QXParser fromText;
                fromText.setIgnoreWhitespaces(ignore);
                ASSERT_EQ(fromText.load(c.input.c_str()), c.result);
                EXPECT_EQ(DumpTree(fromText.getDocument()), DumpTree(keeping.getDocument()));
            }
        }
    }

    // A derived parser looks at the content before the end tag trims it.
    PeekingParser peeking;
    // The two text pieces " \n" and "x" are already joined when the end tag is handled, and only
    // then does the content shrink to "x".
    ASSERT_EQ(peeking.load("<r> \n<c/>x</r>"), 0);
    EXPECT_EQ(peeking.seen(), " \nx");
    EXPECT_EQ(DumpTree(peeking.getDocument()), "r{x}(c)");
}

// Nodes taken out of a tree belong to the caller and must stay usable after the document and the
// parser are gone, even when another thread frees them.
TEST(ParserTest, ParsedElementsOutliveTheirDocumentAndParser) {
    auto parser = std::make_unique<QXParser>();
    ASSERT_EQ(parser->load("<r><a k='v'>text</a><b>u</b><c/></r>"), 0);
    QXElement* root = parser->getDocument()->getDocumentElement();
    std::unique_ptr<QXNode> a(root->removeChild(root->getFirstChild()));
    // The first child is now b, since a has just been detached. The element c stays behind and
    // goes with its document.
    std::unique_ptr<QXNode> b(root->removeChild(root->getFirstChild()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    ASSERT_EQ(parser->load("<s><t/></s>"), 0);  // the first document goes
    EXPECT_EQ(DumpTree(parser->getDocument()), "s(t)");
    // The lambda takes over b and is mutable so that it can free the node itself. This may run at
    // the same time as the parser's destruction below, so the two must not depend on each other.
    std::thread other([moved = std::move(b)]() mutable {
        EXPECT_STREQ(static_cast<QXElement*>(moved.get())->getContent(), "u");
        moved.reset();
    });
    parser.reset();
    other.join();

    auto* element = static_cast<QXElement*>(a.get());
    EXPECT_STREQ(element->getTagName(), "a");
    EXPECT_STREQ(element->getContent(), "text");
    EXPECT_STREQ(element->getAttribute("k"), "v");
    // The detached element must also accept new content, here 100 characters in place of 4, with
    // no document left behind it.
    element->setContent(std::string(100, 'x').c_str());
    EXPECT_EQ(std::string(element->getContent()), std::string(100, 'x'));
}

// Builds a root with three equal groups of fields, attached from the top down, and returns the
// same document it was given. The texts hold references such as &amp; already in written form,
// because the parser keeps references verbatim and the trees could not match otherwise.
QXDocument* BuildCatalog(QXDocument* document) {
    QXElement* root = document->createElement("contentCatalog");
    document->appendChild(root);
    for (int i = 0; i < 3; ++i) {
        QXElement* content = document->createElement("content");
        content->setAttribute("n", std::to_string(i).c_str());
        root->appendChild(content);
        const std::pair<const char*, const char*> fields[] = {
            {"ID", "ID-1"}, {"NAME", "Driver &amp; tools"}, {"DESC", "a&lt;b&gt;"}, {"OS", ""}};
        for (const auto& [name, text] : fields) {
            QXElement* field = document->createElement(name);
            // An empty text is not set at all, so the field has no content and its dump is the
            // bare name, without braces.
            if (text[0] != '\0') {
                field->setContent(text);
            }
            content->appendChild(field);
        }
        // This element has both text and a child, so the saved form must keep "lead" as well as
        // the nested element.
        QXElement* group = document->createElement("GROUPCMD");
        group->setContent("lead");
        group->appendChild(document->createElement("ITEMCMDLINE"));
        content->appendChild(group);
    }
    return document;
}

// Saves a built document, parses it, saves the result and compares both the trees and the bytes of
// the two files. The parser keeps its default setting, which ignores white space, so line breaks
// and indents in the saved file must not show up as content.
TEST(ParserTest, SavedDocumentsReadBackToTheSameBytes) {
    TempFolder folder;
    for (int formatted : {1, 0}) {
        SCOPED_TRACE(formatted);
        QXDocument built;
        BuildCatalog(&built);
        const std::string first = folder.File("first.xml");
        const std::string second = folder.File("second.xml");
        ASSERT_EQ(built.save(first.c_str(), formatted), 0);

        QXParser parser;
        ASSERT_EQ(parser.loadFile(first.c_str()), 0);
        EXPECT_EQ(DumpTree(parser.getDocument()), DumpTree(&built));
        ASSERT_EQ(parser.getDocument()->save(second.c_str(), formatted), 0);
        EXPECT_EQ(ReadBytes(second), ReadBytes(first));
    }
}

// Calls of the user callbacks, written by plain functions that have no context of their own.
std::string g_callbackLog;

// The log functions return 1, and the load that calls them still ends with 0, so a nonzero
// callback result does not stop a parse.
int LogStartDocument() {
    g_callbackLog += "S|";
    return 1;
}
int LogStartElement(const char* name, PebbleHashtable* attributes) {
    g_callbackLog += std::string("<") + name + " " + std::to_string(HashtableCount(attributes)) + "|";
    return 1;
}
// Each call gets its own entry, unlike in RecordingHandler, so the log shows how the text was
// split. The text starts at buffer plus start and is taken by length, without relying on a
// terminator.
int LogCharacters(char* buffer, int start, int length) {
    g_callbackLog += "T" + std::string(buffer + start, static_cast<size_t>(length)) + "|";
    return 1;
}
int LogEndElement(const char* name) {
    g_callbackLog += std::string("/") + name + "|";
    return 1;
}
int LogEndDocument() {
    g_callbackLog += "E";
    return 1;
}

TEST(ParserTest, UserCallbacksFollowTheParsersOwnHandling) {
    // The log is a global and would otherwise still hold the entries of an earlier run in the same
    // process.
    g_callbackLog.clear();
    QXParser parser;
    parser.setStartDocument(LogStartDocument);
    parser.setStartElement(LogStartElement);
    parser.setCharacters(LogCharacters);
    parser.setEndElement(LogEndElement);
    parser.setEndDocument(LogEndDocument);
    RecordingHandler other;
    EXPECT_EQ(parser.isUserSaxHandler(), 0);
    parser.setUserSaxHandler(&other);
    EXPECT_EQ(parser.isUserSaxHandler(), 1);

    ASSERT_EQ(parser.load("<r a='1' b='2'>xy<c/></r>"), 0);
    // With a characters callback set, the text "xy" arrives as two calls of one byte each, while
    // the tree still holds it as one content.
    EXPECT_EQ(g_callbackLog, "S|<r 2|Tx|Ty|<c 0|/c|/r|E");
    EXPECT_EQ(other.trace(), "");  // a stored handler gets no events
    EXPECT_EQ(DumpTree(parser.getDocument()), "r a=1 b=2{xy}(c)");
}

// Nested parses started from a callback of an outer parse.
QXParser* g_outer = nullptr;
QXParser* g_inner = nullptr;
int g_nestedResult = 0;

// Runs at each start tag, so for "<a><b>" it is called twice and the global keeps the result of
// the last call.
int LoadOuterAgain(const char*, PebbleHashtable*) {
    g_nestedResult = g_outer->load("<x/>");
    return 0;
}
// The inner parser is loaded again at each start tag of the outer input, and the tree left at the
// end comes from the last of these loads.
int LoadInner(const char*, PebbleHashtable*) {
    g_nestedResult = g_inner->load("<inner><i>1</i></inner>");
    return 0;
}

TEST(ParserTest, ParseStartedFromACallbackKeepsItsOwnEvents) {
    QXParser outer;
    g_outer = &outer;
    outer.setStartElement(LoadOuterAgain);
    // The result is preset to the opposite of what is expected, 0 here and -1 in the second half,
    // so a callback that never ran would make the check fail.
    g_nestedResult = 0;
    ASSERT_EQ(outer.load("<a><b>t</b></a>"), 0);
    EXPECT_EQ(g_nestedResult, -1);  // the same parser refuses to start again
    EXPECT_EQ(DumpTree(outer.getDocument()), "a(b{t})");

    QXParser other;
    QXParser inner;
    g_inner = &inner;
    other.setStartElement(LoadInner);
    g_nestedResult = -1;
    ASSERT_EQ(other.load("<a><b>t</b>u</a>"), 0);
    EXPECT_EQ(g_nestedResult, 0);
    EXPECT_EQ(DumpTree(other.getDocument()), "a{u}(b{t})");
    EXPECT_EQ(DumpTree(inner.getDocument()), "inner(i{1})");
    // Both globals point at local parsers, so they are cleared before those go out of scope.
    g_outer = nullptr;
    g_inner = nullptr;
}

TEST(ParserHostileInputTest, FourMegabytesOfText) {
    // Eight bytes repeated 524288 times make 4194304 bytes. The blank input below has the same
    // size from 4 bytes repeated 1048576 times, and trimming it leaves a null content, not an
    // empty string.
    const std::string text = Repeat("abcdefgh", 512 * 1024);
    QXParser parser;
    ASSERT_EQ(parser.load(("<r>  " + text + "  </r>").c_str()), 0);
    EXPECT_EQ(std::string(parser.getDocument()->getDocumentElement()->getContent()), text);
    ASSERT_EQ(parser.load(("<r>" + Repeat(" \t\r\n", 1024 * 1024) + "</r>").c_str()), 0);
    EXPECT_EQ(parser.getDocument()->getDocumentElement()->getContent(), nullptr);
}

TEST(ParserHostileInputTest, QuarterMillionSiblings) {
    QXParser parser;
    ASSERT_EQ(parser.load(("<r>" + Repeat("<c>1</c>", 250000) + "</r>").c_str()), 0);
    QXNodeList* children = parser.getDocument()->getDocumentElement()->getChildNodes();
    ASSERT_EQ(children->getLength(), 250000u);
    // Reads the last child, at index 249999, to show that the list reaches its end and that late
    // siblings keep their text.
    EXPECT_STREQ(static_cast<QXElement*>(children->item(249999ul))->getContent(), "1");
}

TEST(ParserHostileInputTest, FiftyThousandAttributesInOneTag) {
    // The tag stays open so that it can be finished in two ways. The names run from a0 to a49999,
    // so the second ending, which adds a25000 again, is a duplicate and makes the load fail.
    std::string tag = "<r";
    for (int i = 0; i < 50000; ++i) {
        tag += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    }
    QXParser parser;
    ASSERT_EQ(parser.load((tag + "/>").c_str()), 0);
    QXElement* root = parser.getDocument()->getDocumentElement();
    EXPECT_EQ(root->getAttributes()->getLength(), 50000u);
    EXPECT_STREQ(root->getAttributes()->item(49999ul)->getNodeValue(), "49999");
    EXPECT_EQ(parser.load((tag + " a25000='x'/>").c_str()), -1);
}

TEST(ParserHostileInputTest, TwoHundredThousandLevels) {
    constexpr size_t kDepth = 200000;
    QXParser parser;
    ASSERT_EQ(parser.load((Repeat("<a>", kDepth) + "x" + Repeat("</a>", kDepth)).c_str()), 0);
    QXNode* node = parser.getDocument()->getDocumentElement();
    // The count starts at 1 for the root. The walk is a loop, since recursion over 200000 levels
    // could exhaust the stack.
    size_t depth = 1;
    while (node->getFirstChild() != nullptr) {
        node = node->getFirstChild();
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_STREQ(static_cast<QXElement*>(node)->getContent(), "x");
    // Left open: refused, and the partial tree is freed with the parser.
    EXPECT_EQ(parser.load(Repeat("<a>", kDepth).c_str()), -1);
}

// Item 2 gets the id 2 and the ID text 14. Line breaks and tabs stand between the tags, so the
// parser meets white space around nearly every element.
std::string CatalogText(int items) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<contentCatalog>";
    for (int i = 0; i < items; ++i) {
        text += "\r\n\t<content id='" + std::to_string(i) + "'>\r\n\t\t<ID>" + std::to_string(i * 7) +
                "</ID>\r\n\t\t<NAME>Item &amp; " + std::to_string(i) + "</NAME>\r\n\t</content>";
    }
    return text + "\r\n</contentCatalog>";
}

TEST(ParserConcurrencyTest, TwoThreadsParseAtOnceWithTheSameResults) {
    // The second text is shorter and ends with a line break after the root, which becomes part of
    // the root's content. The two expected trees therefore differ, and mixed-up results would
    // show.
    const std::string documents[] = {CatalogText(3000), CatalogText(2000) + "\r\n"};
    std::string expected[2];
    for (int i = 0; i < 2; ++i) {
        QXParser parser;
        ASSERT_EQ(parser.load(documents[i].c_str()), 0);
        expected[i] = DumpTree(parser.getDocument());
    }
    // Each thread appends only to its own vector, so no lock is needed; the vectors are read after
    // both threads have been joined.
    std::vector<std::string> results[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop changes it while the thread may already
        // be running. The texts are shared by reference and only read.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                QXParser parser;
                const int result = parser.load(documents[t].c_str());
                results[t].push_back(std::to_string(result) + DumpTree(parser.getDocument()));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(results[t].size(), 10u);
        for (const std::string& result : results[t]) {
            // A result is the return code followed by the dump, so the leading "0" also checks
            // that the load succeeded.
            EXPECT_EQ(result, "0" + expected[t]);
        }
    }
}

}  // namespace
}  // namespace qxxml_test
