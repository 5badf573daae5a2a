/*
 * Checks the document that DownloadedCatalogxml writes from an item list, both as exact bytes and
 * as the order of IDs read back by the parser. Some tests call it twice with a changed list,
 * because it merges the new downloads with what the document already holds. Others cover removal
 * by ID, clearing, and the cases where no document may be created or changed.
 */
#include "engine/download/downloaded_catalog.h"

#include <gtest/gtest.h>
#include <qxxml/QXParser.h>

#include <filesystem>

#include "download_test_helpers.h"
#include "engine/common/product_paths.h"
#include "tests/engine/common/test_machine_root.h"

namespace fs = std::filesystem;

namespace {

// Makes an item with the fields that go into the document filled in; downloaded decides whether it
// is written at all. The description holds characters that XML has to escape.
std::unique_ptr<UpdateItem> MakeItem(const std::string& id, int downloaded) {
    auto item = std::make_unique<UpdateItem>();
    item->id = id;
    item->name = "Name of " + id;
    item->version = "1.0.0.1";
    item->desc = "Fixes <this> & \"that\"";
    item->kind = "1";
    item->msgkind = "20";
    item->autoinstall = "1";
    item->independentinstall = "0";
    item->filesize = "1234";
    item->downloaded = downloaded;
    return item;
}

class DownloadedCatalogTest : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(ProductFolder()); }

    // The IDs of the document's Items in order.
    std::vector<std::string> ListedIds() {
        std::vector<std::string> ids;
        QXParser parser;
        EXPECT_EQ(parser.loadFile(DownloadedCatalogPath().c_str()), 0);
        QXNodeList* items = parser.getDocument()->getElementsByTagName("Item");
        for (unsigned long i = 0; items != nullptr && i < items->getLength(); ++i) {
            auto* item = static_cast<QXElement*>(items->item(i));
            ids.push_back(static_cast<QXElement*>(item->getElementsByTagName("ID")->item(0ul))->getContent());
        }
        return ids;
    }

    TestMachineRoot root_;
    MXSortedPtrList list_{&CompareUpdateItems};
};

TEST_F(DownloadedCatalogTest, WritesTheDocumentForm) {
    auto item = MakeItem("PKG1", 1);
    item->SetCommandCount(2);
    item->commands[0].command = "EXECUTE";
    // Arguments that are empty still get their element; REBOOT below sets none and is written with
    // five empty ones.
    item->commands[0].args = {"setup.exe", "/q", "", "", ""};
    item->commands[1].command = "REBOOT";
    list_.Append(std::move(item));
    // Not downloaded, so it must be absent from the output.
    list_.Append(MakeItem("PKG2", 0));

    DownloadedCatalogxml(list_);

    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<DownloadedCatalog>\r\n"
        "\t<Item>\r\n"
        "\t\t<ID>PKG1</ID>\r\n"
        "\t\t<NAME>Name of PKG1</NAME>\r\n"
        "\t\t<VERSION>1.0.0.1</VERSION>\r\n"
        "\t\t<DESC>Fixes &lt;this&gt; &amp; &quot;that&quot;</DESC>\r\n"
        "\t\t<KIND>1</KIND>\r\n"
        "\t\t<MSGKIND>20</MSGKIND>\r\n"
        "\t\t<AUTOINSTALL>1</AUTOINSTALL>\r\n"
        "\t\t<INDEPENDENTINSTALL>0</INDEPENDENTINSTALL>\r\n"
        "\t\t<FILESIZE>1234</FILESIZE>\r\n"
        "\t\t<ItemCommand>\r\n"
        "\t\t\t<ITEMCMD>EXECUTE</ITEMCMD>\r\n"
        "\t\t\t<ITEMCMDARG1>setup.exe</ITEMCMDARG1>\r\n"
        "\t\t\t<ITEMCMDARG2>/q</ITEMCMDARG2>\r\n"
        "\t\t\t<ITEMCMDARG3></ITEMCMDARG3>\r\n"
        "\t\t\t<ITEMCMDARG4></ITEMCMDARG4>\r\n"
        "\t\t\t<ITEMCMDARG5></ITEMCMDARG5>\r\n"
        "\t\t</ItemCommand>\r\n"
        "\t\t<ItemCommand>\r\n"
        "\t\t\t<ITEMCMD>REBOOT</ITEMCMD>\r\n"
        "\t\t\t<ITEMCMDARG1></ITEMCMDARG1>\r\n"
        "\t\t\t<ITEMCMDARG2></ITEMCMDARG2>\r\n"
        "\t\t\t<ITEMCMDARG3></ITEMCMDARG3>\r\n"
        "\t\t\t<ITEMCMDARG4></ITEMCMDARG4>\r\n"
        "\t\t\t<ITEMCMDARG5></ITEMCMDARG5>\r\n"
        "\t\t</ItemCommand>\r\n"
        "\t</Item>\r\n"
        "</DownloadedCatalog>";
    // Compares bytes, so tabs, CR LF and the missing line end after the root count too.
    EXPECT_EQ(ReadWholeFile(DownloadedCatalogPath()), expected);
}

TEST_F(DownloadedCatalogTest, AppendsAfterEarlierItemsAndReplacesAnItemDownloadedAgain) {
    list_.Append(MakeItem("PKG1", 1));
    list_.Append(MakeItem("PKG2", 1));
    DownloadedCatalogxml(list_);

    // With the list emptied, PKG2 can come from the document alone. The old PKG1 entry is dropped
    // and the two new ones follow in list order, which moves PKG1 from first to last.
    list_.DeleteAll();
    list_.Append(MakeItem("PKG3", 1));
    list_.Append(MakeItem("PKG1", 1));
    DownloadedCatalogxml(list_);

    EXPECT_EQ(ListedIds(), (std::vector<std::string>{"PKG2", "PKG3", "PKG1"}));
}

TEST_F(DownloadedCatalogTest, DropsRemovedItems) {
    list_.Append(MakeItem("PKG1", 1));
    list_.Append(MakeItem("PKG2", 1));
    DownloadedCatalogxml(list_);

    list_.DeleteAll();
    // The second argument names entries to take out, here with no new items to add.
    RecordDownloadedItems(list_, {"PKG1"});

    EXPECT_EQ(ListedIds(), std::vector<std::string>{"PKG2"});
}

TEST_F(DownloadedCatalogTest, NoDocumentAndNoItems) {
    // An empty list creates no file, while a list whose one item is not downloaded gives a
    // readable document without entries.
    DownloadedCatalogxml(list_);
    EXPECT_FALSE(fs::exists(DownloadedCatalogPath()));

    list_.Append(MakeItem("PKG1", 0));
    DownloadedCatalogxml(list_);
    EXPECT_TRUE(ListedIds().empty());
}

TEST_F(DownloadedCatalogTest, UnreadableDocumentIsLeftAsItIs) {
    // The open elements make it fail to parse. PKG1 then goes unrecorded rather than overwriting
    // entries that could not be read.
    WriteWholeFile(DownloadedCatalogPath(), "<DownloadedCatalog><Item>");
    list_.Append(MakeItem("PKG1", 1));

    DownloadedCatalogxml(list_);

    EXPECT_EQ(ReadWholeFile(DownloadedCatalogPath()), "<DownloadedCatalog><Item>");
}

TEST_F(DownloadedCatalogTest, ClearLeavesAnEmptyRoot) {
    // Clearing does not create a document where there was none.
    ClearDownloadedCatalog();
    EXPECT_FALSE(fs::exists(DownloadedCatalogPath()));

    list_.Append(MakeItem("PKG1", 1));
    DownloadedCatalogxml(list_);
    ClearDownloadedCatalog();

    EXPECT_TRUE(ListedIds().empty());
}

}  // namespace
