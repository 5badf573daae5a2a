// The storage of parse-built trees: names and texts kept in the parse's arena, and elements that leave
// the tree, change or are cloned after the parse.

#include <sys/resource.h>

#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "qxxml/QXDom.h"
#include "qxxml/QXParser.h"
#include "tests/xml/dom_helpers.h"
#include "tests/xml/parse_helpers.h"

namespace qxxml_test {
namespace {

int IgnoreCharacters(char*, int, int) {
    return 0;
}

// Takes every event through the virtual handlers rather than the plain parser's own route.
class DerivedParser : public QXParser {};

struct TextCase {
    const char* label;
    std::string input;
    int ignoreWhitespace;
    std::string tree;
};

// Each input through a text and a file, by the plain parser, with a callback and by a derived parser:
// the texts kept in the arena come out the same whichever way they arrive.
TEST(ParsedTreeTest, TextsComeOutTheSameOnEveryRoute) {
    const std::string longText(10000, 'x');
    const TextCase cases[] = {
        {"mixed content joined", "<r>a<c/>b<d>t</d>c</r>", 1, "r{abc}(c,d{t})"},
        {"mixed content with blanks", "<r> a <c/> b </r>", 0, "r{ a  b }(c)"},
        {"cdata byte by byte, then text", "<r><![CDATA[abc]]>def</r>", 1, "r{abcdef}"},
        {"cdata around a child", "<r><![CDATA[ab]]><c>1</c><![CDATA[cd]]></r>", 1, "r{abcd}(c{1})"},
        {"text longer than a handed-over run", "<r>" + longText + "<c/>" + longText + "</r>", 1,
         "r{" + longText + longText + "}(c)"},
        {"no text is none", "<r><c></c><d/></r>", 1, "r(c,d)"},
        {"blank text is none", "<r> \r\n\t<c>\t</c></r>", 1, "r(c)"},
        {"blank text kept", "<r> <c>\t</c></r>", 0, "r{ }(c{\t})"},
        {"trimmed at both ends", "<r>\r\n\t a b \r\n</r>", 1, "r{a b}"},
        {"text after the root", "<r>a</r>\r\n", 1, "r{a\r\n}"},
        {"same names interleaved", "<a><b>1</b><c>2</c><b>3</b><c/><b>4</b></a>", 1,
         "a(b{1},c{2},b{3},c,b{4})"},
        {"names that share their ends", "<r><abcdefgh1abcdefgh/><abcdefgh2abcdefgh/><ab/><abc/></r>", 1,
         "r(abcdefgh1abcdefgh,abcdefgh2abcdefgh,ab,abc)"},
    };
    TempFolder folder;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(folder.File("input.xml"), c.input);
        QXParser plain;
        QXParser calling;
        calling.setCharacters(IgnoreCharacters);
        DerivedParser derived;
        for (QXParser* parser : {&plain, &calling, static_cast<QXParser*>(&derived)}) {
            parser->setIgnoreWhitespaces(c.ignoreWhitespace);
            ASSERT_EQ(parser->load(c.input.c_str()), 0);
            EXPECT_EQ(DumpTree(parser->getDocument()), c.tree);
            ASSERT_EQ(parser->loadFile(folder.File("input.xml").c_str()), 0);
            EXPECT_EQ(DumpTree(parser->getDocument()), c.tree);
        }
    }
}

TEST(ParsedTreeTest, NulBytesOfAFileAreDroppedFromTexts) {
    using namespace std::string_literals;
    TempFolder folder;
    WriteBytes(folder.File("nul.xml"), "<r>\0 a\0b <c>\0</c>\0</r>"s);
    for (int ignore : {1, 0}) {
        QXParser parser;
        parser.setIgnoreWhitespaces(ignore);
        ASSERT_EQ(parser.loadFile(folder.File("nul.xml").c_str()), 0);
        EXPECT_EQ(DumpTree(parser.getDocument()), ignore == 1 ? "r{ab}(c)" : "r{ ab }(c)");
    }
}

TEST(ParsedTreeTest, SiblingsOfOneNameShareOneCopyOfIt) {
    QXParser parser;
    ASSERT_EQ(parser.load("<r><item/><other/><item><item/></item></r>"), 0);
    QXElement* root = parser.getDocument()->getDocumentElement();
    QXNodeList* items = root->getElementsByTagName("item");
    ASSERT_EQ(items->getLength(), 3ul);
    const char* name = static_cast<QXElement*>(items->item(0ul))->getTagName();
    EXPECT_EQ(static_cast<QXElement*>(items->item(1ul))->getTagName(), name);
    EXPECT_EQ(static_cast<QXElement*>(items->item(2ul))->getTagName(), name);
    EXPECT_STREQ(name, "item");
}

// Changes after the parse: the element's own copies replace what the arena holds.
// Text between many children (kept white space, mixed content) grows by doubling once it can no longer
// grow in place: the parse of 20,000 children does not copy the growing text at every child.
TEST(ParsedTreeTest, TextBetweenManyChildrenGrowsWithoutCopiesPerChild) {
    constexpr int kChildren = 20000;
    std::string input = "<r>";
    for (int i = 0; i < kChildren; ++i) {
        input += "\r\n\t<c>x</c>";
    }
    input += "\r\n</r>";
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QXParser parser;
    parser.setIgnoreWhitespaces(0);
    ASSERT_EQ(parser.load(input.c_str()), 0);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::string between;
    for (int i = 0; i < kChildren; ++i) {
        between += "\r\n\t";
    }
    EXPECT_EQ(parser.getDocument()->getDocumentElement()->getContent(), between + "\r\n");
    // Copies at every child would take some 600 MB here.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "KiB more at the peak";
}

TEST(ParsedTreeTest, ContentChangesAfterTheParse) {
    QXParser parser;
    ASSERT_EQ(parser.load("<r><a> one </a><b>two</b><c/><d>x</d><e>y</e></r>"), 0);
    QXElement* root = parser.getDocument()->getDocumentElement();
    auto child = [root](const char* name) {
        return static_cast<QXElement*>(root->getElementsByTagName(name)->item(0ul));
    };
    child("a")->setContent("replaced");
    EXPECT_EQ(child("a")->AppendContent(" more", 5), 0);
    EXPECT_EQ(child("b")->AppendContent("\0z", 2), 0);  // kept as given; the C string ends at the NUL
    EXPECT_STREQ(child("b")->getContent(), "two");
    EXPECT_EQ(child("c")->AppendContent(" c ", 3), 0);
    child("c")->TrimContent();
    child("d")->setContent("");
    child("e")->setContent(child("e")->getContent());
    EXPECT_EQ(DumpTree(parser.getDocument()), "r(a{replaced more},b{two},c{c},d{},e{y})");
    child("b")->TrimContent();
    EXPECT_STREQ(child("b")->getContent(), "two");
}

TEST(ParsedTreeTest, RemovedAndClonedElementsOutliveParserAndDocument) {
    auto parser = std::make_unique<QXParser>();
    ASSERT_EQ(parser->load("<r><a k='v'>text<b>inner</b></a><c>u</c><d/></r>"), 0);
    QXElement* root = parser->getDocument()->getDocumentElement();
    std::unique_ptr<QXNode> a(root->removeChild(root->getFirstChild()));
    std::unique_ptr<QXNode> clone(root->cloneNode(1));
    std::unique_ptr<QXNode> c(root->removeChild(root->getFirstChild()));
    // A parsed element with an attribute added and a heap element linked below it.
    auto* d = static_cast<QXElement*>(root->getFirstChild());
    d->setAttribute("n", "1");
    d->appendChild(parser->getDocument()->createElement("e"));
    static_cast<QXElement*>(d->getFirstChild())->setContent("heap");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(clone, nullptr);

    parser.reset();  // the document and the rest of the tree go

    std::thread other([moved = std::move(c)]() mutable {
        EXPECT_STREQ(static_cast<QXElement*>(moved.get())->getTagName(), "c");
        EXPECT_STREQ(static_cast<QXElement*>(moved.get())->getContent(), "u");
        moved.reset();
    });
    other.join();

    auto* element = static_cast<QXElement*>(a.get());
    EXPECT_STREQ(element->getTagName(), "a");
    EXPECT_STREQ(element->getContent(), "text");
    EXPECT_STREQ(static_cast<QXElement*>(element->getFirstChild())->getContent(), "inner");
    std::unique_ptr<QXNode> second(element->cloneNode(1));
    a.reset();  // the clone made after the parser went stays whole
    auto* copy = static_cast<QXElement*>(second.get());
    EXPECT_STREQ(copy->getAttribute("k"), "v");
    EXPECT_STREQ(static_cast<QXElement*>(copy->getFirstChild())->getTagName(), "b");

    auto* whole = static_cast<QXElement*>(clone.get());
    EXPECT_STREQ(whole->getTagName(), "r");
    QXNodeList* children = whole->getChildNodes();
    ASSERT_EQ(children->getLength(), 2ul);  // cloned after the first child was removed
    EXPECT_STREQ(static_cast<QXElement*>(children->item(0ul))->getContent(), "u");
}

}  // namespace
}  // namespace qxxml_test
