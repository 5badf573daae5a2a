// Runs catalogs of 1,000 and 10,000 items through the catalog answer's steps: parse (the SOAP reader),
// filter (the conditions on a temporary machine), sort and write of both documents. Each size runs in a
// child process of its own, so its peak memory is its own.
//
//   catalog_search_bench [ITEMS...]   (default 1000 10000)

#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/each_size.h"
#include "engine/catalog/catalog_search.h"
#include "engine/common/product_paths.h"
#include "platform/machine_root.h"

namespace {

using Clock = std::chrono::steady_clock;

// The index varies the fields, so the filter meets different items. AUTOINSTALL alternates with
// each item and INDEPENDENTINSTALL with each pair: items 0 to 3 give 0, 1, 0, 1 and 0, 0, 1, 1, so
// all four combinations occur.
std::string CatalogText(int items) {
    std::string text = "<ContentCatalog xmlns=\"http://TAV/TAVWebService/\"><ContentList>";
    for (int i = 0; i < items; ++i) {
        const std::string id = "ITEM-" + std::to_string(i);
        text +=
            "<Content><ID>" + id + "</ID><NAME>Update &amp; fix " + id +
            "</NAME><VERSION>1.0.0.0</VERSION><DESC>A description of the item, with &lt;markup&gt;.</DESC>"
            "<KIND>" +
            std::to_string(i % 20) + "</KIND><ALLOS>" + std::to_string(i % 3) +
            "</ALLOS><MSGKIND>1</MSGKIND><AUTOINSTALL>" + std::to_string(i % 2) +
            "</AUTOINSTALL><INDEPENDENTINSTALL>" + std::to_string((i / 2) % 2) +
            "</INDEPENDENTINSTALL><DOWNLOADURL>http://127.0.0.1/packages/" + id +
            ".zip</DOWNLOADURL><FILESIZE>12345</FILESIZE><CHKKIND>FILE_PRESENCE</CHKKIND>"
            "<CHKARG1>%CSIDL_PROGRAM_FILES%norvane\\" +
            id +
            "\\marker.txt</CHKARG1><CHKARG2>When is not</CHKARG2><STATUS>1</STATUS>"
            "<BULLETINEDATE>2009-03-07</BULLETINEDATE><OS>0</OS>"
            "<GROUPITEM><EXCLUEITEM><EXITEMID>OLD-" +
            id +
            "</EXITEMID></EXCLUEITEM></GROUPITEM>"
            "<GROUPOS><ITEMOS><ITEMOSVERSION>5.1.3.0</ITEMOSVERSION></ITEMOS></GROUPOS>"
            "<GROUPCMD><ITEMCMDLINE><ITEMCMD>GENERAL_EXECUTION</ITEMCMD><ITEMCMDARG1>setup.sh</ITEMCMDARG1>"
            "</ITEMCMDLINE></GROUPCMD></Content>";
    }
    return text + "</ContentList></ContentCatalog>";
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

int RunOne(int items) {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/catalog bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path base = pattern;
    // The root is switched before the product folder is created and before the search runs, so
    // both work on the temporary machine.
    platform::SetCurrentMachineRoot(platform::MachineRoot::Under(base));
    std::filesystem::create_directories(ProductFolder());
    setenv("PATCHWELL_LOG", "off", 1);

    const std::string text = CatalogText(items);
    CWebServiceClient client("http://127.0.0.1:9/tavwebservice/tavwebservice.asmx");
    // The parsed catalog is allocated in this context, which belongs to the client's proxy, so the
    // client has to outlive every use of `catalog`.
    struct soap* soap = client.proxy()->context();

    const Clock::time_point parse_start = Clock::now();
    std::istringstream in(text);
    // The gSOAP reader takes its input from this stream pointer. It points to a local stream, so
    // it is set back to null once the read is done.
    soap->is = &in;
    ns1__ContentCatalog* catalog = soap_new_ns1__ContentCatalog(soap);
    const bool parsed = soap_read_ns1__ContentCatalog(soap, catalog) == SOAP_OK;
    soap->is = nullptr;
    const double parse_seconds = Seconds(parse_start);
    // The item count is checked too, so a catalog that was read only in part is not timed as a
    // success.
    if (!parsed || catalog->ContentList == nullptr || catalog->ContentList->__sizeContent != items) {
        std::fprintf(stderr, "the catalog did not parse\n");
        return 1;
    }

    MXSortedPtrList list(CompareUpdateItems);
    MachineInfo machine;
    machine.os_type = kOsTypeWindowsXp;
    machine.os_version = "5.1.3.0";
    RealMachineProbe probe;
    // The context holds pointers to the locals above, which therefore have to stay alive until
    // HandleCatalogAnswer returns.
    CatalogSearchContext context{&client, &list, &machine, &probe, nullptr};
    const Clock::time_point search_start = Clock::now();
    HandleCatalogAnswer(context, catalog);
    const double search_seconds = Seconds(search_start);

    rusage usage{};
    // Linux reports ru_maxrss in KiB, hence the division by 1024 below. The peak covers the whole
    // process so far, including the generated text and not just the search.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%8d  %10.3f  %22.3f  %8d  %12.1f\n", items, parse_seconds, search_seconds, list.Count(),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::error_code error;
    // The overload with an error code does not throw on a file system error, so a failed cleanup
    // leaves the result at 0.
    std::filesystem::remove_all(base, error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<int> sizes = bench::SizesFromArguments(argc, argv, {1000, 10000});
    std::printf("%8s  %10s  %22s  %8s  %12s\n", "items", "parse (s)", "filter+sort+write (s)", "accepted",
                "peak (MiB)");
    return bench::RunEachSizeInAChild(sizes, RunOne);
}
