// Loads a "SearchedCatalog.xml" of N items into the sorted item list, as every download does, against
// the parse of the same file alone. The file is the one the search writes for a catalog whose items all
// apply, in the service's order (not the list's). Each size runs in a child process of its own.
//
//   catalog_load_bench [ITEMS...]   (default 5000 10000 20000 40000)

#include <stdlib.h>

#include <qxxml/QXParser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/each_size.h"
#include "engine/catalog/catalog_search.h"
#include "engine/catalog/searched_catalog_reader.h"
#include "engine/common/product_paths.h"
#include "platform/machine_root.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string CatalogText(int items) {
    std::string text = "<ContentCatalog xmlns=\"http://TAV/TAVWebService/\"><ContentList>";
    for (int i = 0; i < items; ++i) {
        const std::string id = "ITEM-" + std::to_string(i);
        text += "<Content><ID>" + id + "</ID><NAME>Update &amp; fix " + id +
                "</NAME><VERSION>1.0.0.0</VERSION><DESC>A description of the item.</DESC><KIND>" +
                std::to_string(5 + 10 * (i % 3)) +
                "</KIND><ALLOS>1</ALLOS><MSGKIND>1</MSGKIND><AUTOINSTALL>" + std::to_string(i % 2) +
                "</AUTOINSTALL><INDEPENDENTINSTALL>" + std::to_string((i / 2) % 2) +
                "</INDEPENDENTINSTALL><DOWNLOADURL>http://127.0.0.1/packages/" + id +
                ".zip</DOWNLOADURL><FILESIZE>12345</FILESIZE><CHKKIND>FILE_PRESENCE</CHKKIND>"
                "<CHKARG1>%CSIDL_PROGRAM_FILES%norvane\\" +
                id +
                "\\marker.txt</CHKARG1><CHKARG2>When is not</CHKARG2><STATUS>1</STATUS>"
                "<BULLETINEDATE>2009-03-07</BULLETINEDATE><OS>0</OS>"
                "<GROUPCMD><ITEMCMDLINE><ITEMCMD>GENERAL_EXECUTION</ITEMCMD><ITEMCMDARG1>setup.sh"
                "</ITEMCMDARG1></ITEMCMDLINE></GROUPCMD></Content>";
    }
    return text + "</ContentList></ContentCatalog>";
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The best of three runs.
template <typename Body>
double Best(Body body) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const Clock::time_point start = Clock::now();
        body();
        best = std::min(best, Seconds(start));
    }
    return best;
}

int RunOne(int items) {
    char pattern[] = "/tmp/catalog load bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path base = pattern;
    platform::SetCurrentMachineRoot(platform::MachineRoot::Under(base));
    std::filesystem::create_directories(ProductFolder());
    setenv("PATCHWELL_LOG", "off", 1);

    const std::string text = CatalogText(items);
    CWebServiceClient client("http://127.0.0.1:9/tavwebservice/tavwebservice.asmx");
    struct soap* soap = client.proxy()->context();
    std::istringstream in(text);
    soap->is = &in;
    ns1__ContentCatalog* catalog = soap_new_ns1__ContentCatalog(soap);
    const bool parsed = soap_read_ns1__ContentCatalog(soap, catalog) == SOAP_OK;
    soap->is = nullptr;
    MXSortedPtrList searched(CompareUpdateItems);
    MachineInfo machine;
    machine.os_type = kOsTypeWindowsXp;
    machine.os_version = "5.1.3.0";
    RealMachineProbe probe;
    CatalogSearchContext context{&client, &searched, &machine, &probe, nullptr};
    if (!parsed || HandleCatalogAnswer(context, catalog) != 1) {
        std::fprintf(stderr, "the catalog was not searched\n");
        return 1;
    }

    const std::filesystem::path file = ProductPath(kSearchedCatalogFile);
    const double parse_seconds = Best([&] {
        QXParser parser;
        parser.setIgnoreWhitespaces(0);
        parser.loadFile(file.c_str());
    });
    int loaded = 0;
    const double load_seconds = Best([&] {
        MXSortedPtrList list(CompareUpdateItems);
        LoadSearchedCatalog(list);
        loaded = list.Count();
    });
    std::printf("%8d  %8d  %10.3f  %10.3f  %8.2f  %10.2f\n", items, loaded, parse_seconds, load_seconds,
                load_seconds / parse_seconds, load_seconds * 1e6 / std::max(loaded, 1));
    std::error_code error;
    std::filesystem::remove_all(base, error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<int> sizes = bench::SizesFromArguments(argc, argv, {5000, 10000, 20000, 40000});
    std::printf("%8s  %8s  %10s  %10s  %8s  %10s\n", "items", "loaded", "parse (s)", "load (s)", "load/parse",
                "us/item");
    return bench::RunEachSizeInAChild(sizes, RunOne);
}
