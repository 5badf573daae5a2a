#include "ui/text/xml_dom_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/ui/text/language_test_helpers.h"

namespace {

using language_test::TempFolder;
using language_test::WriteUtf16File;

std::u16string Marked(std::u16string_view body) {
    return u"\uFEFF" + std::u16string(body);
}

// `depth` nested elements around one text.
std::u16string Nested(int depth) {
    std::u16string open;
    std::u16string close;
    for (int i = 0; i < depth; ++i) {
        open += u"<n>";
        close += u"</n>";
    }
    return open + u"x" + close;
}

struct ParseCase {
    const char* label;
    std::u16string body;  // after the byte-order mark
    int result;
};

TEST(XmlDomDocumentTest, AcceptsTheFormAndRefusesWhatItCannotHoldWhole) {
    const std::u16string units_2047(2047, u'x');
    const ParseCase cases[] = {
        {"nothing after the mark", u"", 0},
        {"only blanks and control characters", u" \r\n\t\x01 ", 0},
        {"an element without a prolog", u"<a><b>x</b></a>", 0},
        {"a prolog", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a/>", 0},
        {"two processing instructions", u"<?xml version=\"1.0\"?><?style x?><a/>", 0},
        {"attributes", u"<a name=\"english\" id=7><b>x</b></a>", 0},
        {"anything after the top element", u"<a/> trailing &bogus; <b>", 0},
        {"ten open elements", Nested(10), 0},
        {"eleven open elements", Nested(11), 1},
        {"a text of 2047 units", u"<a>" + units_2047 + u"</a>", 0},
        {"a text of 2048 units", u"<a>" + units_2047 + u"x</a>", 1},
        {"2047 units after decoding entities", u"<a>&amp;&lt;" + units_2047.substr(2) + u"</a>", 0},
        {"a name of 2048 units", u"<" + units_2047 + u"x/>", 1},
        {"an unknown entity in a text", u"<a>x &nbsp; y</a>", 1},
        {"an upper-case entity", u"<a>&AMP;</a>", 1},
        {"a numeric reference", u"<a>&#38;</a>", 1},
        {"an entity without its semicolon", u"<a>&amp</a>", 1},
        {"an unknown entity in a name", u"<a&x;/>", 1},
        {"an end tag differing in case", u"<a><b>x</B></a>", 1},
        {"an end tag of another element", u"<a><b>x</a></b>", 1},
        {"an unclosed top element", u"<a><b>x</b>", 1},
        {"an end tag without a name", u"<a></", 1},
        {"an element without a name", u"<a><>x</a>", 1},
        {"a text before the top element", u"hello<a/>", 1},
        {"an unfinished processing instruction", u"<?xml version=\"1.0\"", 1},
        {"a word after the prolog", u"<?xml?> hi <a/>", 1},
    };
    for (const ParseCase& c : cases) {
        CXMLDOMDocument document;
        EXPECT_EQ(document.Parse(Marked(c.body)), c.result) << c.label << ": " << document.GetError();
        if (c.result != 0) {
            EXPECT_EQ(document.GetRoot(), nullptr) << c.label;
            EXPECT_FALSE(document.GetError().empty()) << c.label;
        }
    }
}

TEST(XmlDomDocumentTest, BuildsTheTreeInFileOrder) {
    CXMLDOMDocument document;
    ASSERT_EQ(document.Parse(Marked(u"<a x=\"1\"><b>one</b><c/><d>two<e>three</e>four</d></a>")), 0);
    const CXMLDOMNode* a = document.GetRoot();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetName(), u"a");
    EXPECT_FALSE(a->HasText());
    ASSERT_EQ(a->GetChildCount(), 3u);
    const CXMLDOMNode* b = a->GetFirstChild();
    const CXMLDOMNode* c = b->GetNextSibling();
    const CXMLDOMNode* d = c->GetNextSibling();
    EXPECT_EQ(d, a->GetLastChild());
    EXPECT_EQ(d->GetNextSibling(), nullptr);
    EXPECT_EQ(d->GetPreviousSibling(), c);
    EXPECT_EQ(b->GetPreviousSibling(), nullptr);
    EXPECT_EQ(b->GetName(), u"b");
    EXPECT_EQ(b->GetText(), u"one");
    EXPECT_TRUE(b->HasText());
    EXPECT_EQ(c->GetName(), u"c");
    EXPECT_EQ(c->GetText(), u"");
    EXPECT_FALSE(c->HasText());
    // A second text in the same element replaces the first.
    EXPECT_EQ(d->GetText(), u"four");
    ASSERT_EQ(d->GetChildCount(), 1u);
    EXPECT_EQ(d->GetFirstChild()->GetText(), u"three");
}

struct TextCase {
    const char* label;
    std::u16string markup;  // what stands between <v> and </v>
    std::u16string text;
    bool has_text;
};

TEST(XmlDomDocumentTest, TextsAreOneLineWithEntitiesDecoded) {
    const TextCase cases[] = {
        {"the five entities", u"&amp;&quot;&lt;&gt;&apos;", u"&\"<>'", true},
        {"an ampersand inside words", u"Q&amp;A", u"Q&A", true},
        {"blanks before and after", u"  \t words and blanks  ", u"words and blanks  ", true},
        {"a value over two lines (CR LF)", u"first line\r\nsecond line", u"first line", true},
        {"a value over two lines (LF)", u"first\nsecond", u"first", true},
        {"a value over three lines", u"one\r\ntwo\r\nthree", u"one", true},
        {"a greater-than sign and a question mark inside", u"a > b? yes", u"a > b? yes", true},
        {"non-ASCII text", u"업데이트 설치", u"업데이트 설치", true},
        {"a text starting with a question mark", u"?what", u"", false},
    };
    for (const TextCase& c : cases) {
        CXMLDOMDocument document;
        ASSERT_EQ(document.Parse(Marked(u"<a><v>" + c.markup + u"</v></a>")), 0)
            << c.label << ": " << document.GetError();
        const CXMLDOMNode* value = document.GetRoot()->GetFirstChild();
        ASSERT_NE(value, nullptr) << c.label;
        EXPECT_EQ(value->GetText(), c.text) << c.label;
        EXPECT_EQ(value->HasText(), c.has_text) << c.label;
    }
}

TEST(XmlDomDocumentTest, LoadsFilesWithTheLittleEndianMarkOnly) {
    const TempFolder folder;
    const std::u16string body = u"<?xml version=\"1.0\"?><a><b>x</b></a>";
    const auto path = folder.Path() / "file.dat";

    WriteUtf16File(path, body);
    CXMLDOMDocument document;
    EXPECT_EQ(document.Load(path), 0) << document.GetError();
    ASSERT_NE(document.GetRoot(), nullptr);
    EXPECT_EQ(document.GetRoot()->GetFirstChild()->GetText(), u"x");

    WriteUtf16File(path, body, false);
    EXPECT_EQ(document.Load(path), 1);
    EXPECT_EQ(document.GetRoot(), nullptr);

    WriteUtf16File(path, u"\uFFFE" + body, false);  // the big-endian mark as read little-endian
    EXPECT_EQ(document.Load(path), 1);

    WriteUtf16File(path, body);
    std::ofstream(path, std::ios::binary | std::ios::app).put('\x01');  // an odd last byte is no unit
    EXPECT_EQ(document.Load(path), 0) << document.GetError();

    EXPECT_EQ(document.Load(folder.Path() / "missing.dat"), 1);
    EXPECT_NE(document.GetError().find("missing.dat"), std::string::npos);
}

}  // namespace
