#include "agent/agent_catalog.h"

#include <gtest/gtest.h>
#include <qxxml/QXParser.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/catalog/machine_probe.h"
#include "engine/common/product_paths.h"
#include "engine/download/downloaded_catalog.h"
#include "engine/download/package_name.h"
#include "platform/log_sink.h"
#include "platform/registry_store.h"
#include "tests/engine/common/test_machine_root.h"

namespace fs = std::filesystem;
using namespace agent;

namespace {

struct ItemFields {
    const char* id;
    const char* kind;
    const char* autoinstall;
    const char* independent;
};

// Fields not named in ItemFields keep the defaults of UpdateItem; a test that needs more, such as
// msgkind or downloaded, sets them on the result before it hands the item to a list.
std::unique_ptr<UpdateItem> MakeItem(const ItemFields& fields) {
    auto item = std::make_unique<UpdateItem>();
    item->id = fields.id;
    item->kind = fields.kind;
    item->autoinstall = fields.autoinstall;
    item->independentinstall = fields.independent;
    return item;
}

// Joins the ids in list order without a separator. With one-letter ids the order reads as a word:
// B, C, A, D becomes "BCAD".
std::string IdsOf(const MXSortedPtrList& items) {
    std::string ids;
    for (const UpdateItem& item : items) {
        ids += item.id;
    }
    return ids;
}

// Makes the parent folders first, so a test can name a path several levels deep. An existing file
// is replaced.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text, so a comparison with non-empty content fails
// instead of throwing.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class AgentCatalogTest : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(ProductFolder()); }

    // Declared first, so the temporary root exists before the client and the list are built and is
    // destroyed after them.
    TestMachineRoot root_;
    AgentServiceClient client_{"http://127.0.0.1:9/tavwebservice/tavwebservice.asmx"};
    MXSortedPtrList items_{CompareAutoInstallKind};
};

// The items in the order they are inserted, and the ids expected after ArrangeItem, joined by
// IdsOf.
struct ArrangeCase {
    const char* name;
    std::vector<ItemFields> arrivals;
    const char* expected;
};

// Kinds come out as 5, 15, 25, followed by items with autoinstall "0". Within a kind the first
// item keeps its place, and the independent ones among the rest move behind the others: F(1) G(0)
// H(1) I(0) becomes F, G, I, H. In the first case B and C lead as kind 5, A follows as kind 15, D
// is last because it is not automatic, and E, of kind 7, leaves the list with a log line.
TEST_F(AgentCatalogTest, ArrangeItemGivesTheInstallOrder) {
    const std::vector<ArrangeCase> cases = {
        {"kinds and plain",
         {{"A", "15", "1", "0"},
          {"B", "5", "1", "1"},
          {"C", "5", "1", "0"},
          {"D", "5", "0", "0"},
          {"E", "7", "1", "0"}},
         "BCAD"},
        {"first not independent", {{"C", "5", "1", "0"}, {"B", "5", "1", "1"}, {"F", "5", "1", "1"}}, "CBF"},
        {"first independent leads its kind",
         {{"F", "5", "1", "1"}, {"G", "5", "1", "0"}, {"H", "5", "1", "1"}, {"I", "5", "1", "0"}},
         "FGIH"},
        {"kinds in order", {{"Z", "25", "1", "0"}, {"Y", "15", "1", "0"}, {"X", "5", "1", "0"}}, "XYZ"},
    };
    for (const ArrangeCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The cases share the fixture's list, so items left by the case before would change the
        // order under test.
        items_.DeleteAll();
        for (const ItemFields& fields : test.arrivals) {
            items_.Insert(MakeItem(fields));
        }
        const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
        ArrangeItem(client_, items_);
        EXPECT_EQ(IdsOf(items_), test.expected);
        // ArrangeItem works with the client's four lists and must leave them empty; the same
        // client serves the next case.
        EXPECT_TRUE(client_.kind5.IsEmpty() && client_.kind15.IsEmpty() && client_.kind25.IsEmpty() &&
                    client_.plain.IsEmpty());
        // Only the first case holds an item of an unknown kind, so the line must be there in that
        // case and absent in the others.
        const bool unknown = capture.Text().find("[ArrangeItem] Unknown Kind.. ID(E)") != std::string::npos;
        EXPECT_EQ(unknown, std::string(test.name) == "kinds and plain");
    }
}

// Puts the id into the XML as it is given, so the caller must escape it: "a&amp;b" here is read
// back as "a&b".
std::string CatalogItem(const std::string& id, const std::string& autoinstall, int commands) {
    std::string text = "<Item><ID>" + id +
                       "</ID><NAME>N &amp; M</NAME><VERSION>1</VERSION><DESC>d</DESC>"
                       "<KIND>5</KIND><MSGKIND>20</MSGKIND><AUTOINSTALL>" +
                       autoinstall +
                       "</AUTOINSTALL><INDEPENDENTINSTALL>0</INDEPENDENTINSTALL><FILESIZE>10</FILESIZE>";
    for (int i = 0; i < commands; ++i) {
        // The counter is part of the first argument, so commands can be told apart once unescaped:
        // "a<0", "a<1" and so on.
        text +=
            "<ItemCommand><ITEMCMD>GENERAL_EXECUTION</ITEMCMD><ITEMCMDARG1>a&lt;" + std::to_string(i) +
            "</ITEMCMDARG1><ITEMCMDARG2></ITEMCMDARG2><ITEMCMDARG3></ITEMCMDARG3><ITEMCMDARG4></ITEMCMDARG4>"
            "<ITEMCMDARG5></ITEMCMDARG5></ItemCommand>";
    }
    return text + "</Item>";
}

TEST_F(AgentCatalogTest, MakeDownloadXmlListKeepsAutomaticItemsUnescaped) {
    // 31 commands are one more than the 30 the item is expected to keep, so this also covers the
    // limit. The second item is not automatic and must not enter the list.
    WriteFile(DownloadedCatalogPath(), "<DownloadedCatalog>" + CatalogItem("a&amp;b", "1", 31) +
                                           CatalogItem("manual", "0", 1) + "</DownloadedCatalog>");
    ASSERT_EQ(MakeDownloadXmlList(client_, items_), 1);
    ASSERT_EQ(items_.Count(), 1);
    const UpdateItem& item = *items_.Head();
    EXPECT_EQ(item.id, "a&b");
    EXPECT_EQ(item.name, "N & M");
    // The document carries no element for this flag; being read from the downloaded catalog is
    // what sets it.
    EXPECT_EQ(item.downloaded, 1);
    // Stops the test on a wrong count, before the next line indexes into the commands.
    ASSERT_EQ(item.CommandCount(), 30);
    EXPECT_EQ(item.commands[0].args[0], "a<0");
    // The manual Item stays in the document.
    EXPECT_NE(ReadFile(DownloadedCatalogPath()).find("<ID>manual</ID>"), std::string::npos);
}

TEST_F(AgentCatalogTest, MakeDownloadXmlListWithoutAReadableDocument) {
    // Without the cast the list would mix nullptr with a string literal and the loop's type could
    // not be deduced. The second entry has unclosed tags, and both must give result 0 and the same
    // log line.
    for (const char* content : {static_cast<const char*>(nullptr), "<DownloadedCatalog><Item>"}) {
        SCOPED_TRACE(content == nullptr ? "missing" : content);
        fs::remove(DownloadedCatalogPath());
        if (content != nullptr) {
            WriteFile(DownloadedCatalogPath(), content);
        }
        const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
        EXPECT_EQ(MakeDownloadXmlList(client_, items_), 0);
        EXPECT_TRUE(items_.IsEmpty());
        EXPECT_NE(capture.Text().find("[MakeDownloadXmlList] file not found : "), std::string::npos);
    }
}

TEST_F(AgentCatalogTest, DownloadedItemsRoundTripAndLeaveByUnescapedId) {
    ResetDownloadedCatalog();
    EXPECT_FALSE(fs::exists(DownloadedCatalogPath()));  // nothing to reset: nothing written

    for (const ItemFields& fields : {ItemFields{"x<1>", "5", "1", "0"}, ItemFields{"y", "15", "1", "0"},
                                     ItemFields{"z", "25", "1", "0"}}) {
        auto item = MakeItem(fields);
        // x and y count as downloaded and z does not, so z must be missing from the written
        // document.
        item->downloaded = fields.id[0] != 'z' ? 1 : 0;
        items_.Insert(std::move(item));
    }
    DownloadedCatalogxml(items_);
    const std::string written = ReadFile(DownloadedCatalogPath());
    EXPECT_NE(written.find("<ID>x&lt;1&gt;</ID>"), std::string::npos);
    EXPECT_EQ(written.find("<ID>z</ID>"), std::string::npos);

    // The id is compared in its unescaped form. The escaped spelling finds nothing and gives 0,
    // the plain one removes the item and gives 1, and a second removal gives 0 because the item is
    // gone.
    EXPECT_EQ(DeleteItem_DownloadCatalogXML("x&lt;1&gt;"), 0);
    EXPECT_EQ(DeleteItem_DownloadCatalogXML("x<1>"), 1);
    EXPECT_EQ(DeleteItem_DownloadCatalogXML("x<1>"), 0);

    MXSortedPtrList read_back(CompareAutoInstallKind);
    ASSERT_EQ(MakeDownloadXmlList(client_, read_back), 1);
    // Of the three items z was never written and x was removed, so only y comes back.
    EXPECT_EQ(IdsOf(read_back), "y");

    ResetDownloadedCatalog();
    QXParser parser;
    // After a reset of an existing file the document must still parse, with no Item left in it.
    ASSERT_EQ(parser.loadFile(DownloadedCatalogPath().c_str()), 0);
    EXPECT_EQ(parser.getDocument()->getElementsByTagName("Item")->getLength(), 0ul);
}

TEST_F(AgentCatalogTest, AnUnreadableDownloadedCatalogIsLeftAsItIs) {
    WriteFile(DownloadedCatalogPath(), "<DownloadedCatalog><Item>");
    auto item = MakeItem({"x", "5", "1", "0"});
    item->downloaded = 1;
    items_.Insert(std::move(item));
    const platform::LogCapture capture = platform::LogSink::CaptureForTesting();
    DownloadedCatalogxml(items_);
    // The item is marked as downloaded, so there is something to write, yet a document that cannot
    // be parsed must not be overwritten, even though its content is then lost to the agent.
    EXPECT_EQ(ReadFile(DownloadedCatalogPath()), "<DownloadedCatalog><Item>");
    EXPECT_NE(capture.Text().find("[DownloadedCatalogxml] file not found : "), std::string::npos);
}

TEST_F(AgentCatalogTest, SearchedCatalogIsEmptyByContentElements) {
    const fs::path path = ProductPath("SearchedCatalog.xml");
    const struct {
        const char* content;
        int expected;
    } cases[] = {
        {nullptr, 1},
        {"<SearchedCatalog><content>", 1},
        {"<SearchedCatalog></SearchedCatalog>", 1},
        {"<SearchedCatalog><content><ID>1</ID></content></SearchedCatalog>", 0},
        {"<content/>", 0},
        {"<a><b><content/></b></a>", 0},
        {"<a/><content/>", 0},
        {"<a><Content/></a>", 1},
        {"<a><content/></a>trailing text", 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.content == nullptr ? "missing" : test.content);
        fs::remove(path);
        if (test.content != nullptr) {
            WriteFile(path, test.content);
        }
        EXPECT_EQ(SearchedCatalogIsEmpty(), test.expected);
    }
}

TEST_F(AgentCatalogTest, SmallestMsgKindAndLookups) {
    const struct {
        std::vector<const char*> msgkinds;
        // An empty list gives 30, and a negative value is passed over: "-1" and "20" give 20, not
        // -1.
        int expected;
    } cases[] = {{{}, 30}, {{"20", "10", "40"}, 10}, {{"30", "35"}, 30}, {{"-1", "20"}, 20}};
    for (const auto& test : cases) {
        items_.DeleteAll();
        for (const char* msgkind : test.msgkinds) {
            auto item = MakeItem({msgkind, "5", "1", "0"});
            item->msgkind = msgkind;
            items_.Insert(std::move(item));
        }
        EXPECT_EQ(SmallestMsgKind(items_), test.expected);
    }
    // The list still holds the items of the last case, whose ids are "-1" and "20". The id must
    // match as a whole, so "2" finds nothing, and neither does an empty id.
    EXPECT_NE(FindUpdateItemById("20", items_), nullptr);
    EXPECT_EQ(FindUpdateItemById("2", items_), nullptr);
    EXPECT_EQ(FindUpdateItemById("", items_), nullptr);
}

TEST_F(AgentCatalogTest, GetChildTextSearchesInPreOrder) {
    QXParser parser;
    const std::string text = "<Item><A><B>inner</B></A><B>outer</B><C/></Item>";
    WriteFile(ProductPath("doc.xml"), text);
    ASSERT_EQ(parser.loadFile(ProductPath("doc.xml").c_str()), 0);
    QXElement* item = parser.getDocument()->getDocumentElement();
    // The B nested in A comes first in document order and wins over the B that is a direct child
    // of Item.
    EXPECT_EQ(GetChildText(item, "B"), "inner");
    // An element without text, a name that does not occur and a null element all give the same
    // empty text, so a caller cannot tell them apart by the result.
    EXPECT_EQ(GetChildText(item, "C"), "");
    EXPECT_EQ(GetChildText(item, "D"), "");
    EXPECT_EQ(GetChildText(nullptr, "B"), "");
}

// Stores the text as REG_SZ data: UTF-16, low byte first, with the terminating zero included.
// "5.1" becomes 35 00 2E 00 31 00 00 00. An ASSERT that fails in here leaves only this helper, and
// the calling test goes on.
void SetString(platform::RegistryStore& store, const char* path, const char* name,
               const std::u16string& text) {
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store.CreateKey(platform::RegistryStore::kLocalMachine, path, key), 0);
    std::vector<uint8_t> data;
    for (const char16_t unit : text + u'\0') {
        data.push_back(static_cast<uint8_t>(unit & 0xFF));
        data.push_back(static_cast<uint8_t>(unit >> 8));
    }
    ASSERT_EQ(store.SetValue(key, name, platform::REG_SZ, data), 0);
}

TEST_F(AgentCatalogTest, TheInquiryReadsTheModelAlsoInTestMode) {
    long status = 0;
    auto store = platform::RegistryStore::Open(platform::CurrentMachineRoot().RegistryDatabase(), status);
    ASSERT_NE(store, nullptr);
    const char* version_key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    SetString(*store, version_key, "CurrentVersion", u"5.1");
    SetString(*store, version_key, "CurrentBuildNumber", u"2600");
    SetString(*store, version_key, "CSDVersion", u"Service Pack 3");
    SetString(*store, version_key, "ProductType", u"WinNT");
    SetString(*store, "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", "InstallLanguage", u"0409");
    // The file ends with a newline, while the model is expected as "Model M", so the line end must
    // be cut off on the way.
    WriteFile(root_.Root().Sys() / "class/dmi/id/product_name", "Model M\n");
    WriteFile(root_.Root().Sys() / "class/dmi/id/product_serial", "S1\n");
    WriteFile(ProductPath("SearchedCatalog.xml"), "old");

    TestMode mode;
    // With the test flag set the model must still come from the machine's own file.
    mode.SetTestFlag(true);
    MachineInfo machine;
    RealMachineProbe probe;
    CatalogSearchContext context{nullptr, &items_, &machine, &probe, nullptr};
    // Nothing listens on port 9 of loopback: the call fails after the values were gathered.
    EXPECT_EQ(agent::QueryContentCatalog(client_, context, mode), 0);
    EXPECT_EQ(machine.model, "Model M");
    // A failed call returns 0 and must leave the result of the earlier search in place.
    EXPECT_EQ(ReadFile(ProductPath("SearchedCatalog.xml")), "old");
}

// Adds the two folders that the sweep is allowed to clean. The list starts empty, so unless a test
// calls List(), whatever lies in them is garbage.
class GarbageSweepTest : public AgentCatalogTest {
protected:
    void SetUp() override {
        AgentCatalogTest::SetUp();
        downloads_ = DownloadsFolder();
        archives_ = ArchivesFolder();
        fs::create_directories(downloads_);
        fs::create_directories(archives_);
    }

    // Only records where the package and its unpacked folder would be; it creates neither. For
    // "foo" these are foo.zip among the downloads and the folder foo among the archives.
    void List(const std::string& name) {
        auto item = MakeItem({name.c_str(), "5", "1", "0"});
        item->downloaded_file = (downloads_ / (name + ".zip")).string();
        item->archive_folder = (archives_ / name).string();
        items_.Insert(std::move(item));
    }

    fs::path downloads_;
    fs::path archives_;
};

TEST_F(GarbageSweepTest, KeepsListedPackagesByWholeComponents) {
    List("foo");
    // The flag says whether the path survives. A comparison by text prefix would wrongly keep
    // foobar.zip, foo.zip.part and the folder foobar; a listed archive folder keeps its whole
    // subtree.
    const std::vector<std::pair<fs::path, bool>> files = {
        {downloads_ / "foo.zip", true},
        {downloads_ / "foobar.zip", false},
        {downloads_ / "foo.zip.part", false},
        {archives_ / "foo" / "setup.exe", true},
        {archives_ / "foo" / "sub" / "driver.inf", true},
        {archives_ / "foobar" / "setup.exe", false},
        {archives_ / "loose.txt", false},
    };
    for (const auto& [path, kept] : files) {
        WriteFile(path, "x");
    }
    EXPECT_EQ(DeleteGarbageItemFile(items_, GarbageMode::kDownloads, downloads_.string()), 1);
    EXPECT_EQ(DeleteGarbageItemFile(items_, GarbageMode::kArchives, archives_.string()), 1);
    for (const auto& [path, kept] : files) {
        EXPECT_EQ(fs::exists(path), kept) << path;
    }
    // The unlisted folder must go as well, not only the file inside it.
    EXPECT_FALSE(fs::exists(archives_ / "foobar"));
}

TEST_F(GarbageSweepTest, NeverFollowsALinkOutOfTheTree) {
    const fs::path outside = root_.Base() / "outside";
    WriteFile(outside / "precious.txt", "keep");
    // Nothing is listed, so both links are garbage. The sweep must remove the links themselves and
    // leave the folder and the file they point to.
    fs::create_directory_symlink(outside, archives_ / "link");
    fs::create_symlink(outside / "precious.txt", downloads_ / "file-link");
    EXPECT_EQ(DeleteGarbageItemFile(items_, GarbageMode::kArchives, archives_.string()), 1);
    EXPECT_EQ(DeleteGarbageItemFile(items_, GarbageMode::kDownloads, downloads_.string()), 1);
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    // symlink_status looks at the link and does not follow it, so this checks that the link is
    // gone, whatever became of its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(archives_ / "link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(downloads_ / "file-link")));
}

TEST_F(GarbageSweepTest, RefusesOtherFolders) {
    WriteFile(ProductPath("Version.xml"), "x");
    // An empty path, the product folder and the folder that belongs to the other mode are each
    // refused with 0, and the file in the product folder must survive.
    EXPECT_EQ(DeleteGarbageItemFile(items_, GarbageMode::kDownloads, ""), 0);
    EXPECT_EQ(DeleteGarbageItemFile(items_, GarbageMode::kDownloads, ProductFolder().string()), 0);
    EXPECT_EQ(DeleteGarbageItemFile(items_, GarbageMode::kDownloads, archives_.string()), 0);
    EXPECT_TRUE(fs::exists(ProductPath("Version.xml")));
}

}  // namespace
