#include "engine/catalog/check_worker.h"

#include <gtest/gtest.h>

#include "catalog_test_helpers.h"
#include "engine/common/product_paths.h"
#include "engine/settings/product_settings.h"
#include "tests/engine/common/test_machine_root.h"
#include "tests/engine/service/service_test_helpers.h"

namespace {

using catalog_test::FakeProbe;
using catalog_test::ReadFile;
using catalog_test::SeedRegistry;
using catalog_test::WriteFile;

// Version 5.1 with product type WinNT is what the worker must recognise as Windows XP. The
// product's own key is present but holds no values.
constexpr char kXpProfile[] =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
    "\"CurrentVersion\"=\"5.1\"\n"
    "\"CurrentBuildNumber\"=\"2600\"\n"
    "\"CSDVersion\"=\"Service Pack 3\"\n"
    "\"ProductType\"=\"WinNT\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVANE\\Norvane Patchwell]\n";

TEST(CheckWorker, FailedChecksEndInState5AndTouchNothing) {
    const struct {
        const char* label;
        bool os_readable;
    } cases[] = {
        {"the OS cannot be read", false},
        {"the service cannot be reached", true},
    };
    for (const auto& c : cases) {
        TestMachineRoot root;
        // Without the CurrentVersion key the OS cannot be determined, so this case fails before
        // the endpoint matters.
        SeedRegistry(c.os_readable ? kXpProfile
                                   : "Windows Registry Editor Version 5.00\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVANE\\Norvane Patchwell]\n");
        WriteFile(root.Root().Sys() / "class/dmi/id/product_name", "M\n");
        WriteFile(root.Root().Sys() / "class/dmi/id/product_serial", "S\n");
        WriteFile(ProductPath("SearchedCatalog.xml"), "old");

        // Port 9 on loopback: nothing listens there, the connection is refused at once.
        CWebServiceClient client("http://127.0.0.1:9/tavwebservice/tavwebservice.asmx");
        MXSortedPtrList items(CompareUpdateItems);
        MachineInfo machine;
        FakeProbe probe;
        CheckProgress progress;
        // Starts from a leftover value, so that the 0 expected below proves a reset.
        progress.shownPercent = 60;
        TestMode test_mode;
        CatalogSearchContext context{&client, &items, &machine, &probe, &progress};
        int ended = 0;
        EXPECT_EQ(CheckForUpdatesThread(
                      context, [&ended] { ++ended; }, &test_mode),
                  0);

        // The callback has to run exactly once on failure too, since whoever waits for the end
        // would otherwise wait on.
        EXPECT_EQ(ended, 1) << c.label;
        EXPECT_EQ(progress.state, kCheckFailed) << c.label;
        EXPECT_EQ(progress.percent, 25) << c.label;
        EXPECT_EQ(progress.shownPercent, 0) << c.label;
        // Tells the two failures apart: in the second case the OS had been read before the
        // connection failed.
        EXPECT_EQ(machine.os_type, c.os_readable ? kOsTypeWindowsXp : kOsTypeNotSupported) << c.label;
        EXPECT_EQ(ReadFile(ProductPath("SearchedCatalog.xml")), "old") << c.label;
        EXPECT_FALSE(std::filesystem::exists(ProductPath("ContentCatalog.xml"))) << c.label;
        uint32_t stamp = 0;
        EXPECT_EQ(ReadProductDword(kLastInquiryValue, stamp), 0) << c.label;
    }
}

// A check that succeeds ends in state 4 when items apply and in state 3 when none does, whatever
// "SearchedCatalog.xml" held before.
TEST(CheckWorker, SucceededChecksEndInState3Or4ByWhatWasFound) {
    const std::string applicable =
        "<ns1:Content><ns1:ID>A1</ns1:ID><ns1:KIND>1</ns1:KIND><ns1:ALLOS>2</ns1:ALLOS>"
        "<ns1:CHKKIND>FILE_PRESENCE</ns1:CHKKIND><ns1:CHKARG1>%CSIDL_WINDOWS%\\missing.dll</ns1:CHKARG1>"
        "<ns1:CHKARG2>When is "
        "not</ns1:CHKARG2><ns1:GROUPCMD><ns1:ITEMCMDLINE><ns1:ITEMCMD>EXECUTE</ns1:ITEMCMD>"
        "</ns1:ITEMCMDLINE></ns1:GROUPCMD></ns1:Content>";
    const std::string without_command =
        "<ns1:Content><ns1:ID>B2</ns1:ID><ns1:ALLOS>2</ns1:ALLOS></ns1:Content>";
    const struct {
        const char* label;
        std::string contents;
        int state;
        int percent;
    } cases[] = {
        {"an item applies", applicable, kCheckItemsFound, 100},
        {"no item applies", without_command, kCheckNothingFound, 75},
        {"the catalog is empty", "", kCheckNothingFound, 75},
    };
    for (const auto& c : cases) {
        TestMachineRoot root;
        SeedRegistry(kXpProfile);
        WriteFile(root.Root().Sys() / "class/dmi/id/product_name", "M\n");
        WriteFile(root.Root().Sys() / "class/dmi/id/product_serial", "S\n");
        WriteFile(ProductPath("SearchedCatalog.xml"), "<contentCatalog><content/></contentCatalog>");
        service_test::LoopbackServer server;
        server.Push({service_test::HttpResponse(service_test::Envelope(
            "<ns1:GetContentCatalogResponse><ns1:GetContentCatalogResult><ns1:ContentList>" + c.contents +
            "</ns1:ContentList></ns1:GetContentCatalogResult></ns1:GetContentCatalogResponse>"))});

        CWebServiceClient client(server.Url().c_str());
        MXSortedPtrList items(CompareUpdateItems);
        MachineInfo machine;
        FakeProbe probe;
        CheckProgress progress;
        TestMode test_mode;
        CatalogSearchContext context{&client, &items, &machine, &probe, &progress};
        EXPECT_EQ(CheckForUpdatesThread(context, nullptr, &test_mode), 0);

        EXPECT_EQ(progress.state, c.state) << c.label;
        EXPECT_EQ(progress.percent, c.percent) << c.label;
        EXPECT_EQ(ReadFile(ProductPath("SearchedCatalog.xml")).find("<content>") != std::string::npos,
                  c.state == kCheckItemsFound)
            << c.label;
    }
}

}  // namespace
