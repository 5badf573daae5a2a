/*
 * Runs small documents, correct and broken ones, through the scanner's entry points and compares
 * both the return value and the recorded sequence of handler events. Cases() is the shared table;
 * ScanBuffer with and without in-place handover, ScanFile, and the bare byte-by-byte machine must
 * agree with it. Further tests aim at places where a shortcut could differ from the machine: 64
 * KiB block boundaries, runs of name bytes, and handlers that write into the text they receive.
 * The last test takes scanners from the same limited pool that ScanBuffer draws on, so it has to
 * give each one back before it ends.
 */
#include "xml/src/scanner.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/xml/dom_helpers.h"
#include "tests/xml/parse_helpers.h"
#include "xml/src/scanner_classifier.h"
#include "xml/src/scanner_name_run.h"

namespace qxxml_test {
namespace {

// One input with its expected outcome. The entries are written as aggregates, so the order of the
// fields is the order of the values in each table row.
struct ScanCase {
    const char* label;
    // A std::string rather than a C string, because one case holds a NUL byte: its ten bytes are
    // three for the start tag, three for the text and four for the end tag, and the length has to
    // be given explicitly.
    std::string input;
    int result;
    std::string trace;  // events up to the end or the refused byte
};

// Mostly builds lengths on either side of a limit. In the table names of 99 characters pass and
// names of 100 are refused, and values of 254 pass while 255 are refused.
std::string Repeat(char c, size_t count) {
    return std::string(count, c);
}

// Returns a reference to one shared table, so a test that wants additional cases has to copy it
// first.
const std::vector<ScanCase>& Cases() {
    // Accepted rows have result 0 and a trace that ends in "E"; refused rows have -1 and a trace
    // that stops without it. An empty trace means that the refusal came before startDocument, as
    // with "x<r/>", while "</a>" still records "S" because the document had already started when
    // the tag was refused.
    static const std::vector<ScanCase> cases = {
        // Accepted documents.
        {"declaration, comment, root", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- c -->\r\n<r/>", 0,
         "S|T:\r\n|<r>|</r>|E"},
        {"nested with text", "<a>1<b>x</b>2</a>", 0, "S|<a>|T:1|<b>|T:x|</b>|T:2|</a>|E"},
        {"attributes in order", "<a z='1' b=\"2\"\ty = '3'/>", 0, "S|<a z=1 b=2 y=3>|</a>|E"},
        {"quote inside apostrophes", "<a x = 'it\"s'></a>", 0, "S|<a x=it\"s>|</a>|E"},
        {"value with markup bytes", "<a x='1 > 2\n&amp;\"'/>", 0, "S|<a x=1 > 2\n&amp;\">|</a>|E"},
        {"empty value", "<a x=''/>", 0, "S|<a x=>|</a>|E"},
        {"question mark after value", "<a x='1'?></a>", 0, "S|<a x=1>|</a>|E"},
        {"blank before >", "<a ></a>", 0, "S|<a>|</a>|E"},
        {"line break before attribute", "<a\nx='1'></a>", 0, "S|<a x=1>|</a>|E"},
        {"name characters", "<a-b.c:d_1><1/></a-b.c:d_1>", 0, "S|<a-b.c:d_1>|<1>|</1>|</a-b.c:d_1>|E"},
        {"references kept", "<r>&lt;b&gt; &amp; c&#65;</r>", 0, "S|<r>|T:&lt;b&gt; &amp; c&#65;|</r>|E"},
        {"text bytes between tags", "<r>a>b\"c'd]]>\xc3\xa9</r>", 0, "S|<r>|T:a>b\"c'd]]>\xc3\xa9|</r>|E"},
        {"comment a-b", "<!-- a-b --><r/>", 0, "S|<r>|</r>|E"},
        {"comment a--b", "<!-- a--b --><r/>", 0, "S|<r>|</r>|E"},
        {"three hyphens do not close", "<!-- a ---> still -->\n<r/>", 0, "S|T:\n|<r>|</r>|E"},
        {"comment only", "<!-- only -->", 0, "S|E"},
        {"comment inside element", "<r>a<!-- c -->b</r>", 0, "S|<r>|T:ab|</r>|E"},
        {"doctype with subset", "<!DOCTYPE r [<!ENTITY e \"v\">]><r/>", 0, "S|<r>|</r>|E"},
        {"doctype only", "<!DOCTYPE r>", 0, "S|E"},
        {"cdata", "<r><![CDATA[<x>&]]></r>", 0, "S|<r>|T:<x>&|</r>|E"},
        {"cdata single bracket", "<r><![CDATA[a]b]]></r>", 0, "S|<r>|T:a]b|</r>|E"},
        {"empty cdata", "<r><![CDATA[]]></r>", 0, "S|<r>|</r>|E"},
        {"cdata starting with a bracket", "<r><![CDATA[]x]]></r>", 0, "S|<r>|T:]x|</r>|E"},
        {"cdata before the root", "<![CDATA[x]]><r/>", 0, "S|T:x|<r>|</r>|E"},
        {"cdata after the root is not checked", "<r></r><![CDATA[x]]>", 0, "S|<r>|</r>|T:x|E"},
        {"white space after root", "<r>text</r>\n\r\n", 0, "S|<r>|T:text|</r>|T:\n\r\n|E"},
        {"text after empty root", "<r/>x", 0, "S|<r>|</r>|T:x|E"},
        {"second top-level element", "<r></r><s/>", 0, "S|<r>|</r>|<s>|</s>|E"},
        {"text before root after comment", "<!--c-->x<r/>", 0, "S|T:x|<r>|</r>|E"},
        {"start tag after declaration", "<?xml?><r/>", 0, "S|<r>|</r>|E"},
        {"99-character tag name", "<" + Repeat('n', 99) + "/>", 0,
         "S|<" + Repeat('n', 99) + ">|</" + Repeat('n', 99) + ">|E"},
        {"99-character attribute name", "<a " + Repeat('k', 99) + "='v'/>", 0,
         "S|<a " + Repeat('k', 99) + "=v>|</a>|E"},
        {"254-character value", "<a k='" + Repeat('v', 254) + "'/>", 0,
         "S|<a k=" + Repeat('v', 254) + ">|</a>|E"},
        {"NUL in text is text", std::string("<r>a\0b</r>", 10), 0,
         std::string("S|<r>|T:a") + '\0' + "b|</r>|E"},

        // Refused inputs.
        {"empty input", "", -1, ""},
        {"white space only", " \t\r\n", -1, ""},
        {"declaration only", "<?xml version=\"1.0\"?>\n", -1, "S"},
        {"byte-order mark", "\xEF\xBB\xBF<r/>", -1, ""},
        {"text before root", "x<r/>", -1, ""},
        {"text after root", "<r>text</r>x", -1, "S|<r>|T:text|</r>"},
        {"text after root and second element", "<r/><s></s>x", -1, "S|<r>|</r>|<s>|</s>"},
        {"mismatched end tag", "<a></b>", -1, "S|<a>"},
        {"end tag first", "</a>", -1, "S"},
        {"end tag after empty root", "<r/></r>", -1, "S|<r>|</r>"},
        {"blank in end tag", "<a></a >", -1, "S|<a>"},
        {"element left open", "<r><c></c>", -1, "S|<r>|<c>|</c>"},
        {"ends inside start tag", "<r a='1'", -1, "S"},
        {"ends inside value", "<r a='1", -1, "S"},
        {"ends inside comment", "<r><!-- c --", -1, "S|<r>"},
        {"ends inside doctype", "<!DOCTYPE r", -1, "S"},
        {"ends inside doctype subset", "<!DOCTYPE r [", -1, "S"},
        {"ends inside cdata", "<r><![CDATA[ab", -1, "S|<r>|T:ab"},
        {"ends inside processing instruction", "<?xml", -1, "S"},
        {"duplicate attribute", "<a x='1' x='2'>", -1, "S"},
        {"attributes not separated", "<a x='1'y='2'>", -1, "S"},
        {"attribute without value", "<a x>", -1, "S"},
        {"unquoted value", "<a x=1>", -1, "S"},
        {"less-than in tag", "<a <b>", -1, "S"},
        {"less-than in value", "<a x='<'>", -1, "S"},
        {"100-character tag name", "<" + Repeat('n', 100) + "/>", -1, "S"},
        {"100-character end tag name", "<a></" + Repeat('n', 100) + ">", -1, "S|<a>"},
        {"100-character attribute name", "<a " + Repeat('k', 100) + "='v'/>", -1, "S"},
        {"255-character value", "<a k='" + Repeat('v', 255) + "'/>", -1, "S"},
        {"100-character keyword", "<!" + Repeat('D', 100) + " r>", -1, "S"},
        {"keyword other than DOCTYPE", "<!ELEMENT r>", -1, "S"},
        {"DOCTYPE without white space", "<!DOCTYPE>", -1, "S"},
        {"less-than in doctype", "<!DOCTYPE r <x>><r/>", -1, "S"},
        {"cdata keyword", "<r><![CDATX[x]]></r>", -1, "S|<r>"},
        {"cdata ]] not closing", "<r><![CDATA[a]]b]]></r>", -1, "S|<r>|T:a"},
        {"cdata three brackets", "<r><![CDATA[a]]]></r>", -1, "S|<r>|T:a"},
        {"ends after a cdata bracket", "<r><![CDATA[a]", -1, "S|<r>|T:a"},
        {"cdata keyword without bracket", "<r><![CDATA x]]></r>", -1, "S|<r>"},
        {"question mark in processing instruction", "<?p ? ?>", -1, "S"},
        {"less-than in processing instruction", "<?p < ?>", -1, "S"},
        {"bracket in processing instruction", "<?p [ ?>", -1, "S"},
        {"processing instruction after root", "<r/><?pi?>", -1, "S|<r>|</r>"},
        {"processing instruction inside element", "<r><?pi?></r>", -1, "S|<r>"},
        {"bang alone", "<r><!></r>", -1, "S|<r>"},
        {"text after finished end tag", "<r></r></r>", -1, "S|<r>|</r>"},
    };
    return cases;
}

// Writes the input to a file and scans that, reusing one file name, so each call replaces the
// previous input within the folder.
int ScanThroughFile(const TempFolder& folder, const std::string& input, const QXHandlerTable* handler) {
    const std::string path = folder.File("input.xml");
    WriteBytes(path, input);
    // Opened in binary mode so that line ends and NUL bytes reach the scanner unchanged. If the
    // open failed, ScanFile would get a null stream and return -1 with no events, so a refused
    // case needs its trace compared as well as its result.
    return ScanFile(std::fopen(path.c_str(), "rb"), handler);
}

// Each driver is held against the table and not just against the others, so a mistake they have in
// common still shows.
TEST(ScannerTest, EveryDriverGivesTheTableResultAndTrace) {
    TempFolder folder;
    for (const ScanCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        // A new handler for each run, because a trace keeps growing with the events it receives.
        RecordingHandler memory;
        // The row with empty input passes length 0, which means "up to the terminator". That still
        // reads as empty, since data() of an empty std::string points at a NUL.
        EXPECT_EQ(ScanBuffer(c.input.data(), c.input.size(), memory.getHandlerTable()), c.result);
        EXPECT_EQ(memory.trace(), c.trace);

        RecordingHandler inPlace;
        EXPECT_EQ(
            ScanBuffer(c.input.data(), c.input.size(), inPlace.getHandlerTable(), TextHandover::InPlace),
            c.result);
        EXPECT_EQ(inPlace.trace(), c.trace);

        RecordingHandler stream;
        EXPECT_EQ(ScanThroughFile(folder, c.input, stream.getHandlerTable()), c.result);
        EXPECT_EQ(stream.trace(), c.trace);

        // The machine without the drivers' shortcuts. When this run passes and one above fails,
        // the difference lies in a driver and not in the state table.
        RecordingHandler reference;
        EXPECT_EQ(ScanByteByByte(c.input, reference.getHandlerTable()), c.result);
        EXPECT_EQ(reference.trace(), c.trace);
    }
}

TEST(ScannerTest, MemoryDriverLengthZeroStopsAtTerminator) {
    RecordingHandler handler;
    // With length 0 the scan ends at the first NUL, so "junk" must not be seen. Had it been read,
    // it would be text after the root and show up in the result or the trace.
    EXPECT_EQ(ScanBuffer("<r>a</r>\0junk", 0, handler.getHandlerTable()), 0);
    EXPECT_EQ(handler.trace(), "S|<r>|T:a|</r>|E");
    // In place the text is measured a block at a time; texts that end on and around a block boundary.
    for (size_t size : {65535u, 65536u, 65537u, 131072u}) {
        SCOPED_TRACE(size);
        // The two tags take 3 + 4 = 7 bytes, so the whole document is exactly size bytes long: for
        // 65536 there are 65529 letters between the tags.
        const std::string text = "<r>" + Repeat('t', size - 7) + "</r>";
        RecordingHandler inPlace;
        EXPECT_EQ(ScanBuffer(text.c_str(), 0, inPlace.getHandlerTable(), TextHandover::InPlace), 0);
        EXPECT_EQ(inPlace.trace(), "S|<r>|T:" + Repeat('t', size - 7) + "|</r>|E");
        RecordingHandler cut;
        // Drops the final ">", which leaves the document ending inside its end tag. With size
        // 65537 the cut text is 65536 bytes, so the missing byte would have been the first one of
        // the next block.
        const std::string truncated = text.substr(0, size - 1);
        EXPECT_EQ(ScanBuffer(truncated.c_str(), 0, cut.getHandlerTable(), TextHandover::InPlace), -1);
    }
}

TEST(ScannerTest, MissingTextOrStreamIsRefused) {
    RecordingHandler handler;
    // The length is not zero here, so the refusal has to come from the null pointer and not from
    // an empty text.
    EXPECT_EQ(ScanBuffer(nullptr, 4, handler.getHandlerTable()), -1);
    EXPECT_EQ(ScanFile(nullptr, handler.getHandlerTable()), -1);
    // Neither refusal may send an event, not even startDocument.
    EXPECT_EQ(handler.trace(), "");
}

TEST(ScannerTest, StreamDriverHandlesRunsAcrossItsReadBlocks) {
    // A text longer than the driver's read block, and a tag split by a block boundary.
    std::string input = "<r>" + Repeat('t', 70000) + "<c k='v'/>" + Repeat('u', 65536) + "</r>";
    TempFolder folder;
    RecordingHandler handler;
    ASSERT_EQ(ScanThroughFile(folder, input, handler.getHandlerTable()), 0);
    // RecordingHandler joins text runs that follow each other, so one "T:" entry is expected
    // however many pieces the driver hands over.
    EXPECT_EQ(handler.trace(),
              "S|<r>|T:" + Repeat('t', 70000) + "|<c k=v>|</c>|T:" + Repeat('u', 65536) + "|</r>|E");
}

// The expected outcome comes from the byte-by-byte run, because most of these tags make the
// surrounding document invalid.
TEST(ScannerTest, PlainTagsSplitByAReadBlockGiveTheTableTrace) {
    // Tags without attributes, each put across the drivers' 64 KiB block boundary at every offset.
    constexpr size_t kBlock = 64 * 1024;
    for (const std::string tag : {"<name>", "</r>", "<e/>", "<a-b.c:d_1>", "</>", "<n x>", "<n/ >"}) {
        // Offset 0 puts the whole tag behind the boundary, and offset tag.size() makes it end
        // exactly there; the values between split it.
        for (size_t offset = 0; offset <= tag.size(); ++offset) {
            SCOPED_TRACE(tag + " at " + std::to_string(offset));
            const std::string head = "<r>";
            // The filler makes the tag start at 65536 - offset. For "<name>" at offset 2 there are
            // 65531 letters after the 3 bytes of the root tag, so the tag starts at 65534, with
            // "<n" in the first block and "ame>" in the second. The tail closes "<name>" properly;
            // after the other tags it does not fit.
            std::string input = head + Repeat('t', kBlock - head.size() - offset) + tag + "x</name></r>";
            TempFolder folder;
            RecordingHandler stream;
            RecordingHandler memory;
            RecordingHandler measured;  // in place up to the terminator, measured a block at a time
            RecordingHandler reference;
            const int expected = ScanByteByByte(input, reference.getHandlerTable());
            EXPECT_EQ(ScanThroughFile(folder, input, stream.getHandlerTable()), expected);
            EXPECT_EQ(ScanBuffer(input.data(), input.size(), memory.getHandlerTable()), expected);
            EXPECT_EQ(ScanBuffer(input.c_str(), 0, measured.getHandlerTable(), TextHandover::InPlace),
                      expected);
            EXPECT_EQ(stream.trace(), reference.trace());
            EXPECT_EQ(memory.trace(), reference.trace());
            EXPECT_EQ(measured.trace(), reference.trace());
        }
    }
}

TEST(ScannerTest, ClassifierCoversEveryByte) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        // Stays in force for what no branch below claims, which includes NUL and the bytes from
        // 128 up.
        EventClass expected = EventClass::EvOther;
        // The hyphen is left out although names may contain it: it has a class of its own, since
        // it also delimits comments, and gets it from the table below.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
            c == ':' || c == '_') {
            // The range 9 to 13 in the next condition takes in vertical tab and form feed besides
            // tab, line feed and carriage return.
            expected = EventClass::EvNameChar;
        } else if ((c >= 9 && c <= 13) || c == ' ') {
            expected = EventClass::EvSpace;
        } else {
            const std::pair<char, EventClass> punctuation[] = {
                {'<', EventClass::EvLess},        {'>', EventClass::EvGreater},
                {'[', EventClass::EvOpenBracket}, {']', EventClass::EvCloseBracket},
                {'?', EventClass::EvQuestion},    {'!', EventClass::EvBang},
                {'-', EventClass::EvHyphen},      {'/', EventClass::EvSlash},
                {'=', EventClass::EvEquals},      {'\'', EventClass::EvApostrophe},
                {'"', EventClass::EvQuote},
            };
            for (const auto& [byteOf, eventClass] : punctuation) {
                if (c == static_cast<unsigned char>(byteOf)) {
                    expected = eventClass;
                }
            }
        }
        EXPECT_EQ(ClassifyByte(c), expected) << "byte " << byte;
    }
}

TEST(ScannerTest, TagNameRunStopsAtTheFirstByteOutsideANameWherever) {
    // Each byte value at each place of a block long enough for the wide search, and at its end.
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        const EventClass eventClass = ClassifyByte(c);
        // A run has to accept two classes, because ClassifyByte reports the hyphen separately from
        // the other name bytes.
        const bool nameByte = eventClass == EventClass::EvNameChar || eventClass == EventClass::EvHyphen;
        for (size_t place = 0; place < 40; ++place) {
            std::string block(40, 'n');
            block[place] = static_cast<char>(c);
            // A byte that may stand in a name lets the run go on to all 40 bytes; another one ends
            // it at its own index. With "=" at place 5 the result is 5, with "-" there it is 40.
            const size_t expected = nameByte ? block.size() : place;
            ASSERT_EQ(TagNameRunLength(block.data(), block.size()), expected)
                << "byte " << byte << " at " << place;
            // Cut right after the byte: nothing past the block is read.
            const std::vector<char> cut(block.begin(),
                                        block.begin() + static_cast<std::ptrdiff_t>(place + 1));
            // The cuts are 1 to 40 bytes long, so short inputs are covered along with long ones.
            // The copy is a separate allocation of the cut's size, which lets an address sanitizer
            // notice a read beyond it.
            ASSERT_EQ(TagNameRunLength(cut.data(), cut.size()), nameByte ? cut.size() : place)
                << "byte " << byte << " at the end of " << cut.size();
        }
    }
}

// Overwrites every text it is given once it has recorded it.
class OverwritingHandler : public RecordingHandler {
protected:
    // Recording has to come first, as the bytes are gone afterwards. They are replaced by "<"
    // because a scanner that looked at them again would take them for the start of a tag, which
    // changes the trace or the result.
    int characters(char* buffer, int start, int length) override {
        RecordingHandler::characters(buffer, start, length);
        std::memset(buffer + start, '<', static_cast<size_t>(length));
        return 0;
    }
};

TEST(ScannerTest, AHandlerWritingIntoItsTextChangesNothingThatFollows) {
    TempFolder folder;
    // A copy, since the shared table is const and the long case is wanted in this test alone.
    std::vector<ScanCase> cases = Cases();
    cases.push_back({"long texts across read blocks",
                     "<r>" + Repeat('t', 70000) + "<c k='v'/>" + Repeat('u', 65536) + "</r>", 0,
                     "S|<r>|T:" + Repeat('t', 70000) + "|<c k=v>|</c>|T:" + Repeat('u', 65536) + "|</r>|E"});
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A second copy to scan from, so that c.input remains as the reference for the comparison
        // below.
        const std::string input = c.input;
        OverwritingHandler memory;
        // Scanned without the in-place option, which is what the check on the unchanged input
        // relies on.
        EXPECT_EQ(ScanBuffer(input.data(), input.size(), memory.getHandlerTable()), c.result);
        EXPECT_EQ(memory.trace(), c.trace);
        EXPECT_EQ(input, c.input);  // the caller's text stays as it was

        OverwritingHandler stream;
        EXPECT_EQ(ScanThroughFile(folder, c.input, stream.getHandlerTable()), c.result);
        EXPECT_EQ(stream.trace(), c.trace);
    }
}

// Needs the whole pool to be free at the start: an instance kept by an earlier test would make the
// fifth request fail.
TEST(ScannerTest, PoolHandsOutFiveInstancesAtOnce) {
    std::vector<ScanMachine*> held;
    for (int i = 0; i < 5; ++i) {
        ScanMachine* machine = AcquireScanner();
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(machine->state(), ScanState::Prolog);
        // Leaves a used state behind, so that the check after the release can tell whether a
        // scanner is handed out ready for a new document.
        machine->SetState(ScanState::Failed);
        held.push_back(machine);
    }
    // The sixth request gets null instead of waiting or growing the pool.
    EXPECT_EQ(AcquireScanner(), nullptr);
    RecordingHandler refused;
    // ScanBuffer needs an instance from the same pool, so even a valid document is refused while
    // all five are held, and no event is sent.
    EXPECT_EQ(ScanBuffer("<r/>", 0, refused.getHandlerTable()), -1);
    EXPECT_EQ(refused.trace(), "");

    ReleaseScanner(held.back());
    held.pop_back();
    RecordingHandler accepted;
    // One free instance is enough. ScanBuffer must also give it back, or the next AcquireScanner
    // would return null.
    EXPECT_EQ(ScanBuffer("<r/>", 0, accepted.getHandlerTable()), 0);
    ScanMachine* again = AcquireScanner();
    ASSERT_NE(again, nullptr);
    // The other four are still held, so this is the instance that was marked Failed and then ran a
    // scan; it has to be back at Prolog.
    EXPECT_EQ(again->state(), ScanState::Prolog);
    held.push_back(again);
    // Returns all five, the reacquired one included, so that later scans in this process find the
    // pool full again.
    for (ScanMachine* machine : held) {
        ReleaseScanner(machine);
    }
}

}  // namespace
}  // namespace qxxml_test
