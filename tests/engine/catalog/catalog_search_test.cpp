#include "engine/catalog/catalog_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "catalog_test_helpers.h"
#include "engine/catalog/searched_catalog_reader.h"
#include "engine/catalog/update_conditions.h"
#include "engine/catalog/xml_text.h"
#include "engine/common/product_paths.h"
#include "platform/log_sink.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

using catalog_test::ApplicableEntry;
using catalog_test::CatalogFixture;
using catalog_test::EntrySpec;
using catalog_test::FakeProbe;
using catalog_test::ReadFile;
using catalog_test::WriteFile;
using Lines = std::vector<std::optional<std::vector<std::optional<std::string>>>>;
using Texts = std::vector<std::optional<std::string>>;

// Reason() of an entry that applies.
constexpr int kAccepted = -1;

// Documents are compared byte for byte, so the CRLF after the declaration matters. The expected
// texts built on it have no line break after the closing root.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// Holds everything one search needs. The context stores plain pointers to sibling members, so it
// is usable just as long as this object lives, and a test that changes machine_ or probe_ changes
// what the next call sees.
class CatalogSearchTest : public testing::Test {
protected:
    // The list receives its comparison function here, and the sort tests depend on it. The body
    // runs once all members exist, so root_ is already in place when the product folder is
    // created.
    CatalogSearchTest()
        : client_("http://127.0.0.1:9/tavwebservice/tavwebservice.asmx"), items_(CompareUpdateItems) {
        std::filesystem::create_directories(ProductFolder());
        // The filter cases rely on this pair: an entry with OS text 0 matches this type, and its
        // version list must hold exactly 5.1.3.0.
        machine_.os_type = kOsTypeWindowsXp;
        machine_.os_version = "5.1.3.0";
        context_.client = &client_;
        context_.items = &items_;
        context_.machine = &machine_;
        context_.probe = &probe_;
    }

    // Returns ids in list order, so one comparison checks both which items were accepted and how
    // they were sorted.
    std::vector<std::string> ListedIds() const {
        std::vector<std::string> ids;
        for (const UpdateItem& item : items_) {
            ids.push_back(item.id);
        }
        return ids;
    }

    // Calls the filter without running a search. The filter takes the entry and a flat item, so
    // the leaves it needs are copied into the item by hand. A new case that depends on another
    // leaf needs a branch here, otherwise the item keeps its default for it.
    int Reason(const EntrySpec& spec) {
        const ns1__Content* content = fixture_.Entry(spec);
        UpdateItem item;
        for (const auto& [name, text] : spec.texts) {
            if (name == "ID")
                item.id = text;
            if (name == "ALLOS")
                item.allos = text;
            if (name == "OS")
                item.os = text;
            if (name == "CHKKIND")
                item.chkkind = text;
            if (name == "CHKARG1")
                item.chkargs[0] = text;
            if (name == "CHKARG2")
                item.chkargs[1] = text;
        }
        int reason = -1;
        return IsApplicable(*content, item, context_, reason) ? kAccepted : reason;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    TestMachineRoot root_;
    CWebServiceClient client_;
    MXSortedPtrList items_;
    MachineInfo machine_;
    FakeProbe probe_;
    CatalogSearchContext context_;
    // Entry() and Catalog() hand out raw pointers that the tests use but do not delete.
    CatalogFixture fixture_;
};

// Takes the spec by value, so the caller's base entry stays unchanged and calls can be nested. An
// existing leaf is overwritten in place rather than added twice, and a missing one is appended.
EntrySpec With(EntrySpec spec, const std::string& name, const std::string& text) {
    for (auto& [key, value] : spec.texts) {
        if (key == name) {
            value = text;
            return spec;
        }
    }
    spec.texts.emplace_back(name, text);
    return spec;
}

TEST_F(CatalogSearchTest, FilterGivesTheReasonOfTheFirstFailingTest) {
    EntrySpec xp = With(ApplicableEntry("A"), "ALLOS", "0");
    xp = With(xp, "OS", "0");
    // The matching version stands second, which proves that the search goes past a first slot that
    // differs.
    xp.os_versions = Texts{"5.1.2.0", "5.1.3.0"};
    EntrySpec xp_no_group = xp;
    // A missing group and a present but empty one are separate inputs, yet both must end in 1001.
    xp_no_group.os_versions.reset();
    EntrySpec xp_empty_group = xp;
    xp_empty_group.os_versions = Texts{};
    EntrySpec xp_null_slot = xp;
    xp_null_slot.os_versions = Texts{std::nullopt, "5.1.3.0"};
    EntrySpec xp_other_version = xp;
    xp_other_version.os_versions = Texts{"5.1.2.0", "5.1.3"};
    EntrySpec no_commands = ApplicableEntry("A");
    // One line has an argument but no command, the other is null. Neither counts as a command, so
    // the entry ends in 100.
    no_commands.commands = Lines{Texts{std::nullopt, "arg"}, std::nullopt};
    EntrySpec empty_command = ApplicableEntry("A");
    // A command that is present but empty is enough, unlike the null one above.
    empty_command.commands = Lines{Texts{""}};
    EntrySpec no_group = ApplicableEntry("A");
    no_group.commands.reset();

    // Most rows change one thing in an entry that applies, so the expected code points at a single
    // test. For example, the base entry wants a missing file with "When is not"; turning that into
    // "When is" makes the condition fail with 2003.
    const struct {
        const char* label;
        EntrySpec spec;
        int reason;
    } cases[] = {
        {"applicable", ApplicableEntry("A"), kAccepted},
        {"allos 0, os and version match", xp, kAccepted},
        {"allos 0, other os type", With(xp, "OS", "1"), 1000},
        {"allos 0, no GROUPOS", xp_no_group, 1001},
        {"allos 0, empty GROUPOS", xp_empty_group, 1001},
        {"allos 0, version after a null slot", xp_null_slot, kAccepted},
        {"allos 0, other version", xp_other_version, 1001},
        {"allos non-numeric counts as 0", With(xp_no_group, "ALLOS", "x"), 1001},
        {"allos 1, os matches", With(With(ApplicableEntry("A"), "ALLOS", "1"), "OS", "0"), kAccepted},
        {"allos 1, other os", With(With(ApplicableEntry("A"), "ALLOS", "1"), "OS", "1"), 1000},
        {"allos 2 skips the os tests", With(ApplicableEntry("A"), "OS", "7"), kAccepted},
        {"empty chkkind", With(ApplicableEntry("A"), "CHKKIND", ""), 0},
        {"condition fails", With(ApplicableEntry("A"), "CHKARG2", "When is"), 2003},
        {"commands all lack ITEMCMD", no_commands, 100},
        {"empty ITEMCMD counts", empty_command, kAccepted},
        {"no GROUPCMD", no_group, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reason(c.spec), c.reason) << c.label;
    }
}

TEST_F(CatalogSearchTest, IdsThatCannotBeFileNamesAreRejected) {
    std::string two_byte_letters;
    for (int i = 0; i < 64; ++i) {
        two_byte_letters += "\xC3\xA9";
    }
    // The last three are longer than an item's ID holds: their queue value names could not be read back.
    for (const std::string& id : std::vector<std::string>{
             "", "a/b", "a\\b", "C:x", "..", "a..b", "a|b", std::string("a\tb"), std::string("a\x7f"),
             std::string("a\nb"), std::string(1020, 'K'), std::string(128, 'K'), two_byte_letters}) {
        EXPECT_EQ(Reason(ApplicableEntry(id)), kReasonInvalidId) << id.size() << " bytes: " << id;
    }
    for (const std::string& id : std::vector<std::string>{"KB-1", "a.b", "item_7 x", std::string(127, 'K'),
                                                          two_byte_letters.substr(2)}) {
        EXPECT_EQ(Reason(ApplicableEntry(id)), kAccepted) << id;
    }
}

TEST_F(CatalogSearchTest, ExclusionListComesFromTheWholeCatalog) {
    EntrySpec excluder = ApplicableEntry("D");
    excluder.excluded = Texts{"B", std::nullopt, "", "D"};
    ns1__ContentCatalog* catalog =
        fixture_.Catalog({fixture_.Entry(ApplicableEntry("A")), fixture_.Entry(ApplicableEntry("B")),
                          fixture_.Entry(excluder)});
    for (const char* log : {"off", "stderr"}) {
        SCOPED_TRACE(log);
        platform::LogSink::Configure(log);
        ASSERT_EQ(HandleCatalogAnswer(context_, catalog), 1);
        platform::LogSink::Reset();
        // B is listed before the entry that excludes it; D excludes itself.
        EXPECT_EQ(ListedIds(), std::vector<std::string>{"A"});
        EXPECT_TRUE(client_.exclusionList().empty());
    }
}

// Items are sorted, except that the first accepted entry moves to the head when its last two texts
// both begin with 1. In the first case A (5, 1, 1) arrives first and passes B, which has 1. In the
// second B arrives first, so A gets no such move and ends last.
TEST_F(CatalogSearchTest, SortAndFirstItemRule) {
    const struct {
        const char* label;
        std::vector<EntrySpec> entries;
        std::vector<std::string> order;
    } cases[] = {
        {"first accepted alone and automatic goes to the head",
         {ApplicableEntry("A", "5", "1", "1"), ApplicableEntry("B", "1"),
          ApplicableEntry("C", "5", "1", "0")},
         {"A", "B", "C"}},
        {"only the first accepted is examined",
         {ApplicableEntry("B", "1"), ApplicableEntry("A", "5", "1", "1"),
          ApplicableEntry("C", "5", "1", "0")},
         {"B", "C", "A"}},
        {"a rejected first entry does not count",
         {With(ApplicableEntry("X", "9", "1", "1"), "CHKARG2", "When is"), ApplicableEntry("B", "1"),
          ApplicableEntry("A", "5", "1", "1")},
         {"B", "A"}},
        {"texts only need to begin with 1",
         {ApplicableEntry("A", "5", "1x", "12"), ApplicableEntry("B", "1")},
         {"A", "B"}},
    };
    for (const auto& c : cases) {
        std::vector<ns1__Content*> entries;
        for (const EntrySpec& spec : c.entries) {
            entries.push_back(fixture_.Entry(spec));
        }
        // The same list serves all cases, so each search must replace the former items rather than
        // add to them.
        ASSERT_EQ(SearchedCatalog(fixture_.Catalog(entries), context_), 1);
        EXPECT_EQ(ListedIds(), c.order) << c.label;

        // Loading fills a new list with the same comparison, so this proves that an item moved to
        // the head keeps its place after a trip through the file.
        MXSortedPtrList reloaded(CompareUpdateItems);
        ASSERT_EQ(LoadSearchedCatalog(reloaded), 1);
        std::vector<std::string> ids;
        for (const UpdateItem& item : reloaded) {
            ids.push_back(item.id);
        }
        EXPECT_EQ(ids, c.order) << c.label << " (reloaded)";
    }
}

TEST_F(CatalogSearchTest, AnswersWithoutEntriesWriteTheRootAlone) {
    const std::filesystem::path searched = ProductPath("SearchedCatalog.xml");
    const std::filesystem::path content = ProductPath("ContentCatalog.xml");
    const std::vector<std::pair<const char*, ns1__ContentCatalog*>> answers = {
        {"empty content list", fixture_.Catalog({})},
        {"no content list", fixture_.CatalogWithoutList()},
        {"no catalog", nullptr},
        {"null slots only", fixture_.Catalog({nullptr, nullptr})},
    };
    for (const auto& [label, catalog] : answers) {
        ASSERT_EQ(SearchedCatalog(fixture_.Catalog({fixture_.Entry(ApplicableEntry("OLD"))}), context_), 1);
        ASSERT_FALSE(items_.IsEmpty());
        ASSERT_EQ(HandleCatalogAnswer(context_, catalog), 1) << label;
        EXPECT_TRUE(items_.IsEmpty()) << label;
        EXPECT_EQ(ReadFile(searched), kDeclaration + "<contentCatalog/>") << label;
        EXPECT_EQ(ReadFile(content), kDeclaration + "<contentCatalog/>") << label;
    }
}

// Every leaf of an item, with `texts` filled in, in document form at `depth` tabs.
std::string Leaves(const std::vector<std::pair<std::string, std::string>>& texts, int depth) {
    // The order here is the order in the document. A name in `texts` that is not listed here is
    // silently left out of the result.
    static const char* const kNames[] = {"ID",
                                         "NAME",
                                         "VERSION",
                                         "DESC",
                                         "KIND",
                                         "ALLOS",
                                         "MSGKIND",
                                         "AUTOINSTALL",
                                         "INDEPENDENTINSTALL",
                                         "DOWNLOADURL",
                                         "FILESIZE",
                                         "CHKKIND",
                                         "CHKARG1",
                                         "CHKARG2",
                                         "CHKARG3",
                                         "CHKARG4",
                                         "CHKARG5",
                                         "STATUS",
                                         "BULLETINEDATE",
                                         "OS"};
    std::string out;
    for (const char* name : kNames) {
        // A leaf without a text is still written, as an empty element. If a name occurs twice, the
        // last text wins.
        std::string text;
        for (const auto& [key, value] : texts) {
            if (key == name) {
                text = value;
            }
        }
        // Nothing is escaped here, so callers must pass texts in their escaped form.
        out +=
            std::string(static_cast<size_t>(depth), '\t') + "<" + name + ">" + text + "</" + name + ">\r\n";
    }
    return out;
}

TEST_F(CatalogSearchTest, DocumentsInTheirExactForm) {
    EntrySpec first = ApplicableEntry("A<1>");
    first = With(first, "ID", "A1");
    first = With(first, "DESC", "Fix \"x\" & <y> 'z'");
    first.excluded = Texts{"X1", std::nullopt, ""};
    first.os_versions = Texts{"5.1.3.0", std::nullopt};
    first.commands = Lines{Texts{"EXECUTE", "setup.exe", "/q"}, std::nullopt, Texts{"REBOOT"}};
    EntrySpec second;
    second.texts = {{"ID", "B2"}, {"CHKKIND", "FIRMWARE_HDD"}};
    ns1__ContentCatalog* catalog = fixture_.Catalog({fixture_.Entry(first), nullptr, fixture_.Entry(second)});

    const std::vector<std::pair<std::string, std::string>> first_texts = {
        {"ID", "A1"},
        {"NAME", "Item A&lt;1&gt;"},
        {"DESC", "Fix &quot;x&quot; &amp; &lt;y&gt; &apos;z&apos;"},
        {"KIND", "1"},
        {"ALLOS", "2"},
        {"AUTOINSTALL", "0"},
        {"INDEPENDENTINSTALL", "0"},
        {"CHKKIND", "FILE_PRESENCE"},
        {"CHKARG1", "%CSIDL_WINDOWS%\\missing.dll"},
        {"CHKARG2", "When is not"}};
    const std::string commands =
        "\t\t<GROUPCMD>\r\n"
        "\t\t\t<ITEMCMDLINE>\r\n"
        "\t\t\t\t<ITEMCMD>EXECUTE</ITEMCMD>\r\n\t\t\t\t<ITEMCMDARG1>setup.exe</ITEMCMDARG1>\r\n"
        "\t\t\t\t<ITEMCMDARG2>/q</ITEMCMDARG2>\r\n\t\t\t\t<ITEMCMDARG3></ITEMCMDARG3>\r\n"
        "\t\t\t\t<ITEMCMDARG4></ITEMCMDARG4>\r\n\t\t\t\t<ITEMCMDARG5></ITEMCMDARG5>\r\n"
        "\t\t\t</ITEMCMDLINE>\r\n"
        "\t\t\t<ITEMCMDLINE>\r\n"
        "\t\t\t\t<ITEMCMD>REBOOT</ITEMCMD>\r\n\t\t\t\t<ITEMCMDARG1></ITEMCMDARG1>\r\n"
        "\t\t\t\t<ITEMCMDARG2></ITEMCMDARG2>\r\n\t\t\t\t<ITEMCMDARG3></ITEMCMDARG3>\r\n"
        "\t\t\t\t<ITEMCMDARG4></ITEMCMDARG4>\r\n\t\t\t\t<ITEMCMDARG5></ITEMCMDARG5>\r\n"
        "\t\t\t</ITEMCMDLINE>\r\n"
        "\t\t</GROUPCMD>\r\n";
    const std::string expected_content =
        kDeclaration +
        "<contentCatalog>\r\n"
        "\t<content>\r\n" +
        Leaves(first_texts, 2) +
        "\t\t<GROUPITEM>\r\n"
        "\t\t\t<EXCLUEITEM>\r\n\t\t\t\t<EXITEMID>X1</EXITEMID>\r\n\t\t\t</EXCLUEITEM>\r\n"
        "\t\t\t<EXCLUEITEM>\r\n\t\t\t\t<EXITEMID></EXITEMID>\r\n\t\t\t</EXCLUEITEM>\r\n"
        "\t\t</GROUPITEM>\r\n"
        "\t\t<GROUPOS>\r\n"
        "\t\t\t<ITEMOS>\r\n\t\t\t\t<ITEMOSVERSION>5.1.3.0</ITEMOSVERSION>\r\n\t\t\t</ITEMOS>\r\n"
        "\t\t</GROUPOS>\r\n" +
        commands +
        "\t</content>\r\n"
        "\t<content>\r\n" +
        Leaves({{"ID", "B2"}, {"CHKKIND", "FIRMWARE_HDD"}}, 2) +
        "\t</content>\r\n"
        "</contentCatalog>";
    const std::string expected_searched = kDeclaration + "<contentCatalog>\r\n\t<content>\r\n" +
                                          Leaves(first_texts, 2) + commands +
                                          "\t</content>\r\n</contentCatalog>";
    // The same bytes whether a log takes records or not.
    for (const char* log : {"off", "stderr"}) {
        SCOPED_TRACE(log);
        platform::LogSink::Configure(log);
        ASSERT_EQ(HandleCatalogAnswer(context_, catalog), 1);
        platform::LogSink::Reset();
        EXPECT_EQ(ReadFile(ProductPath("ContentCatalog.xml")), expected_content);
        EXPECT_EQ(ReadFile(ProductPath("SearchedCatalog.xml")), expected_searched);
    }

    ASSERT_EQ(items_.Count(), 1);
    const UpdateItem& item = *items_.Head();
    EXPECT_EQ(item.desc, "Fix \"x\" & <y> 'z'");
    ASSERT_EQ(item.CommandCount(), 3);
    EXPECT_EQ(item.commands[0].args[1], "/q");
    EXPECT_TRUE(item.commands[1].command.empty());
    EXPECT_EQ(item.commands[2].command, "REBOOT");
}

TEST_F(CatalogSearchTest, ReaderGivesBackTheTextsAsSent) {
    // 8013 characters that grow to 23023 once escaped, since each of the 3000 quotes becomes six
    // characters. This would expose a fixed buffer or a text cut into pieces, and the outer spaces
    // at the end would expose trimming.
    const std::string long_text = std::string(5000, 'x') + "<&>" + std::string(3000, '"') + " trailing ";
    EntrySpec spec = With(ApplicableEntry("A"), "DESC", long_text);
    // Looks escaped already. It must be escaped once more on writing and unescaped once on
    // reading, or it would come back as a bare less-than sign.
    spec = With(spec, "NAME", "&lt; already");
    spec.commands = Lines{Texts{"EXECUTE", "a b.exe"}, std::nullopt};
    ASSERT_EQ(SearchedCatalog(fixture_.Catalog({fixture_.Entry(spec)}), context_), 1);
    EXPECT_NE(ReadFile(ProductPath("SearchedCatalog.xml")).find(EscapeXmlText(long_text)), std::string::npos);

    std::vector<std::unique_ptr<UpdateItem>> items;
    ASSERT_EQ(ReadSearchedCatalog(ProductPath("SearchedCatalog.xml"), items), 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->desc, long_text);
    EXPECT_EQ(items[0]->name, "&lt; already");
    EXPECT_EQ(items[0]->chkargs[1], "When is not");
    // The null command slot is not written, so it does not come back.
    ASSERT_EQ(items[0]->CommandCount(), 1);
    EXPECT_EQ(items[0]->commands[0].args[0], "a b.exe");
}

// One command above the limit drops the whole entry instead of cutting its command list, while
// exactly the limit is accepted. The dropped item must be missing from both the list and the
// document.
TEST_F(CatalogSearchTest, ItemsWithTooManyCommandsAreDropped) {
    EntrySpec many = ApplicableEntry("MANY");
    many.commands = Lines(UpdateItem::kMaxCommands + 1, Texts{"EXECUTE"});
    EntrySpec most = ApplicableEntry("MOST");
    most.commands = Lines(UpdateItem::kMaxCommands, Texts{"EXECUTE"});
    ASSERT_EQ(SearchedCatalog(fixture_.Catalog({fixture_.Entry(many), fixture_.Entry(most)}), context_), 1);
    EXPECT_EQ(ListedIds(), std::vector<std::string>{"MOST"});
    EXPECT_EQ(ReadFile(ProductPath("SearchedCatalog.xml")).find("MANY"), std::string::npos);
}

// A document that cannot be saved fails the answer and is named; when both fail, "ContentCatalog.xml"
// is, in either log mode.
TEST_F(CatalogSearchTest, TheFirstDocumentThatCannotBeSavedIsNamed) {
    ns1__ContentCatalog* catalog = fixture_.Catalog({fixture_.Entry(ApplicableEntry("A1"))});
    const struct {
        std::vector<const char*> blocked;  // names taken by folders, so the save cannot put its file there
        const char* named;
    } cases[] = {
        {{"SearchedCatalog.xml"}, "SearchedCatalog.xml"},
        {{"ContentCatalog.xml"}, "ContentCatalog.xml"},
        {{"ContentCatalog.xml", "SearchedCatalog.xml"}, "ContentCatalog.xml"},
    };
    for (const char* log : {"off", "stderr"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(log) + " " + c.named + " of " + std::to_string(c.blocked.size()));
            for (const char* name : {"ContentCatalog.xml", "SearchedCatalog.xml"}) {
                std::filesystem::remove_all(ProductPath(name));
            }
            for (const char* name : c.blocked) {
                std::filesystem::create_directories(ProductPath(name) / "inside");
            }
            DocumentSaveFailure failure;
            context_.save_failure = &failure;
            platform::LogSink::Configure(log);
            EXPECT_EQ(HandleCatalogAnswer(context_, catalog), 0);
            platform::LogSink::Reset();
            EXPECT_EQ(failure.path, ProductPath(c.named));
            context_.save_failure = nullptr;
        }
    }
}

// The leading number is read as strtol reads it in base 10, then held to the range of int.
TEST(CatalogNumbers, LeadingNumberReadsLikeStrtol) {
    const char* const texts[] = {"",
                                 "7",
                                 " 12",
                                 "\t\n-3x",
                                 "+7",
                                 "- 5",
                                 "1.9",
                                 "0012",
                                 "abc",
                                 "2147483647",
                                 "2147483648",
                                 "-2147483648",
                                 "-2147483649",
                                 "99999999999999999999999",
                                 "-99999999999999999999999",
                                 "\v\f\r 4"};
    for (const char* text : texts) {
        const long expected = std::clamp<long>(
            std::strtol(text, nullptr, 10), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        EXPECT_EQ(LeadingNumber(text), expected) << text;
    }
}

TEST(XmlText, EscapeAndUnescape) {
    const std::pair<const char*, const char*> cases[] = {
        {"a<b", "a&lt;b"}, {"&lt;", "&amp;lt;"}, {"\"'<>&", "&quot;&apos;&lt;&gt;&amp;"}, {"plain", "plain"},
        {"", ""},
    };
    // Each pair is checked in both directions, so a change to one function that the other does not
    // follow fails here.
    for (const auto& [plain, escaped] : cases) {
        EXPECT_EQ(EscapeXmlText(plain), escaped);
        EXPECT_EQ(UnescapeXmlText(escaped), plain);
    }
    EXPECT_EQ(EscapeXmlText(static_cast<const char*>(nullptr)), "");
    // Unescaping is a single pass: the ampersand it produces is not read again together with the
    // "lt;" behind it. Unknown entities, a lone ampersand and one without its semicolon stay as
    // they are.
    EXPECT_EQ(UnescapeXmlText("&amp;lt; &unknown; & &amp"), "&lt; &unknown; & &amp");
}

}  // namespace
