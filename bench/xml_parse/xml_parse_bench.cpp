// Parse throughput of QXXML against expat (events counted, nothing built) and pugixml (a DOM built) on a
// catalog-shaped document generated in memory. Prints MB/s, the ratios, QXXML's time at two sizes, and the
// heap each DOM holds for the large document.
// Usage: xml_parse_bench [rounds] [megabytes] [qxxml|expat|pugixml]; naming one parser runs only that one
// on the large document once per round (for instruction counts under callgrind).

#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "qxxml/QXDom.h"
#include "qxxml/QXParser.h"

namespace {

constexpr size_t kMegabyte = 1024 * 1024;

// Empty text is written as a self-closing element. Other text is copied as it is, so callers pass
// markup characters already escaped, as in "&amp;".
void AppendField(std::string& out, const char* indent, const char* name, const std::string& text) {
    out += indent;
    out += '<';
    out += name;
    if (text.empty()) {
        out += "/>\r\n";
        return;
    }
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += ">\r\n";
}

// A "contentCatalog" of "content" items with their field elements, as the catalog documents are written.
std::string GenerateCatalog(size_t targetBytes) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<contentCatalog>\r\n";
    // The size is tested before each item, so the document passes the target by up to one item,
    // plus the closing tag. Its content depends only on the target size, so every run parses the
    // same bytes.
    for (int item = 0; out.size() < targetBytes; ++item) {
        const std::string id = "DRV-" + std::to_string(100000 + item);
        out += "\t<content>\r\n";
        AppendField(out, "\t\t", "ID", id);
        // The entities here and in DESC, CHKARG1 and CHKARG2 give the parsers references to
        // decode, not just plain text to copy.
        AppendField(out, "\t\t", "NAME", "Chipset &amp; storage driver " + std::to_string(item % 97));
        AppendField(out, "\t\t", "VERSION",
                    "10.1." + std::to_string(item % 13) + "." + std::to_string(item % 1000));
        AppendField(out, "\t\t", "DESC",
                    "Improves stability when resuming from sleep and fixes &lt;rare&gt; hangs on model " +
                        std::to_string(item % 31) + ".");
        AppendField(out, "\t\t", "KIND", std::to_string(item % 5));
        AppendField(out, "\t\t", "ALLOS", item % 2 == 0 ? "1" : "0");
        AppendField(out, "\t\t", "MSGKIND", "0");
        AppendField(out, "\t\t", "AUTOINSTALL", item % 3 == 0 ? "1" : "0");
        AppendField(out, "\t\t", "INDEPENDENTINSTALL", "0");
        AppendField(out, "\t\t", "DOWNLOADURL", "http://updates.example.test/packages/" + id + ".zip");
        AppendField(out, "\t\t", "FILESIZE", std::to_string(1000000 + item * 17));
        AppendField(out, "\t\t", "CHKKIND", "3");
        AppendField(out, "\t\t", "CHKARG1", "PCI\\VEN_8086&amp;DEV_" + std::to_string(1000 + item % 9000));
        AppendField(out, "\t\t", "CHKARG2", "&lt;");
        AppendField(out, "\t\t", "CHKARG3", "10.1.0.0");
        AppendField(out, "\t\t", "CHKARG4", "");
        AppendField(out, "\t\t", "CHKARG5", "");
        AppendField(out, "\t\t", "STATUS", "1");
        // The month runs from 1 to 9, so the fixed leading 0 makes a two-digit month: item 8 gives
        // 2008-09-15.
        AppendField(out, "\t\t", "BULLETINEDATE", "2008-0" + std::to_string(1 + item % 9) + "-15");
        AppendField(out, "\t\t", "OS", "5.1.2600.0");
        out += "\t\t<GROUPCMD>\r\n";
        // The first line has a program with arguments; the second leaves all its arguments empty
        // and adds five self-closing elements.
        for (int line = 0; line < 2; ++line) {
            out += "\t\t\t<ITEMCMDLINE>\r\n";
            AppendField(out, "\t\t\t\t", "ITEMCMD", line == 0 ? "RUN_PROGRAM" : "REBOOT");
            AppendField(out, "\t\t\t\t", "ITEMCMDARG1", line == 0 ? "setup.exe" : "");
            AppendField(out, "\t\t\t\t", "ITEMCMDARG2", line == 0 ? "-s -norestart" : "");
            AppendField(out, "\t\t\t\t", "ITEMCMDARG3", "");
            AppendField(out, "\t\t\t\t", "ITEMCMDARG4", "");
            AppendField(out, "\t\t\t\t", "ITEMCMDARG5", "");
            out += "\t\t\t</ITEMCMDLINE>\r\n";
        }
        out += "\t\t</GROUPCMD>\r\n\t</content>\r\n";
    }
    return out + "</contentCatalog>";
}

// Wall time of one run, in seconds, including the teardown of what it built; a run that fails ends the
// program.
double Seconds(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    // The parse functions keep their parser and tree in locals or free them before returning, so
    // the teardown falls between the two clock readings.
    const bool ok = run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!ok) {
        std::fprintf(stderr, "parse failed\n");
        // Ending here keeps the time of a failed parse, which may be very short, from becoming the
        // best result.
        std::exit(1);
    }
    return elapsed.count();
}

bool ParseWithQxxml(const std::string& text) {
    QXParser parser;
    // The parser gets a null-terminated string without its length. The document is asked for only
    // after load has returned 0, and a missing root element counts as failure.
    return parser.load(text.c_str()) == 0 && parser.getDocument()->getDocumentElement() != nullptr;
}

struct ExpatCounts {
    size_t starts = 0;
    size_t ends = 0;
    size_t textBytes = 0;
};

bool ParseWithExpat(const std::string& text) {
    ExpatCounts counts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    // expat takes plain C callbacks. These lambdas capture nothing, so they convert to function
    // pointers, and the counts reach them through the user data pointer set above.
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char*, const XML_Char**) { ++static_cast<ExpatCounts*>(data)->starts; },
        [](void* data, const XML_Char*) { ++static_cast<ExpatCounts*>(data)->ends; });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char*, int length) {
        static_cast<ExpatCounts*>(data)->textBytes += static_cast<size_t>(length);
    });
    // The last argument marks the text as the whole document. The length is passed as an int, so
    // the text must stay below 2 GiB. The counts are compared as a check that the handlers really
    // ran.
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK &&
                    counts.starts == counts.ends && counts.starts > 0;
    // The parser is a C handle with no destructor, so it is freed here on success and failure
    // alike, inside the timed run.
    XML_ParserFree(parser);
    return ok;
}

bool ParseWithPugixml(const std::string& text) {
    // load_buffer parses a private copy, so `text` stays unchanged for the next round. The tree is
    // destroyed with `document` on return.
    pugi::xml_document document;
    return static_cast<bool>(document.load_buffer(text.data(), text.size()));
}

// Bytes of heap in use, mmapped chunks included.
size_t HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap the parsed tree holds while it is alive, over what was in use before the parse.
size_t QxxmlTreeHeap(const std::string& text) {
    const size_t before = HeapInUse();
    QXParser parser;
    if (parser.load(text.c_str()) != 0) {
        std::fprintf(stderr, "parse failed\n");
        std::exit(1);
    }
    return HeapInUse() - before;
}

size_t PugixmlTreeHeap(const std::string& text) {
    const size_t before = HeapInUse();
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size())) {
        std::fprintf(stderr, "parse failed\n");
        std::exit(1);
    }
    return HeapInUse() - before;
}

double Mebibytes(size_t bytes) {
    return static_cast<double>(bytes) / static_cast<double>(kMegabyte);
}

double MegabytesPerSecond(size_t bytes, double seconds) {
    // 20971520 bytes in 0.1 s are 20 MB and give 200 MB/s.
    return static_cast<double>(bytes) / static_cast<double>(kMegabyte) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // Freed memory stays with the process, so that no parser pays the page faults of memory another one
    // gave back to the system, whatever sizes each allocates.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const size_t megabytes = argc > 2 ? static_cast<size_t>(std::max(1, std::atoi(argv[2]))) : 20;
    const std::string_view only = argc > 3 ? argv[3] : "";
    const std::string large = GenerateCatalog(megabytes * kMegabyte);
    if (!only.empty()) {
        bool (*parse)(const std::string&) = nullptr;
        if (only == "qxxml") {
            parse = ParseWithQxxml;
        } else if (only == "expat") {
            parse = ParseWithExpat;
        } else if (only == "pugixml") {
            parse = ParseWithPugixml;
        } else {
            std::fprintf(stderr, "usage: xml_parse_bench [rounds] [megabytes] [qxxml|expat|pugixml]\n");
            return 2;
        }
        double best = 1e30;
        for (int round = 0; round < runs; ++round) {
            best = std::min(best, Seconds([parse, &large] { return parse(large); }));
        }
        std::printf("%s: %.1f MB in %.1f ms, %.1f MB/s\n", std::string(only).c_str(),
                    static_cast<double>(large.size()) / kMegabyte, best * 1000.0,
                    MegabytesPerSecond(large.size(), best));
        return 0;
    }
    const std::string small = GenerateCatalog(megabytes * kMegabyte / 10);

    // The parsers take turns in every round, so a busy machine slows them alike; the best round counts.
    double qxxmlSmall = 1e30;
    double qxxmlLarge = 1e30;
    double expat = 1e30;
    double pugixml = 1e30;
    for (int round = 0; round < runs; ++round) {
        qxxmlSmall = std::min(qxxmlSmall, Seconds([&small] { return ParseWithQxxml(small); }));
        qxxmlLarge = std::min(qxxmlLarge, Seconds([&large] { return ParseWithQxxml(large); }));
        expat = std::min(expat, Seconds([&large] { return ParseWithExpat(large); }));
        pugixml = std::min(pugixml, Seconds([&large] { return ParseWithPugixml(large); }));
    }

    const double qxxmlRate = MegabytesPerSecond(large.size(), qxxmlLarge);
    const double expatRate = MegabytesPerSecond(large.size(), expat);
    const double pugixmlRate = MegabytesPerSecond(large.size(), pugixml);
    std::printf("document: %.1f MB catalog, best of %d rounds\n",
                static_cast<double>(large.size()) / kMegabyte, runs);
    std::printf("QXXML   (tree built)      %8.1f MB/s\n", qxxmlRate);
    std::printf("expat   (events counted)  %8.1f MB/s\n", expatRate);
    std::printf("pugixml (tree built)      %8.1f MB/s\n", pugixmlRate);
    std::printf("QXXML / expat   %.2f\n", qxxmlRate / expatRate);
    std::printf("QXXML / pugixml %.2f\n", qxxmlRate / pugixmlRate);
    std::printf(
        "QXXML time: %.1f MB in %.1f ms, %.1f MB in %.1f ms (%.2f times the time for %.2f times the "
        "bytes)\n",
        static_cast<double>(small.size()) / kMegabyte, qxxmlSmall * 1000.0,
        static_cast<double>(large.size()) / kMegabyte, qxxmlLarge * 1000.0, qxxmlLarge / qxxmlSmall,
        static_cast<double>(large.size()) / static_cast<double>(small.size()));

    const size_t qxxmlHeap = QxxmlTreeHeap(large);
    const size_t pugixmlHeap = PugixmlTreeHeap(large);
    // pugixml parses a copy of the text it keeps with the tree; QXXML keeps no text.
    const size_t pugixmlTree = pugixmlHeap > large.size() ? pugixmlHeap - large.size() : 0;
    std::printf("heap held: QXXML %.1f MiB, pugixml %.1f MiB (%.1f MiB of it its copy of the text)\n",
                Mebibytes(qxxmlHeap), Mebibytes(pugixmlHeap), Mebibytes(large.size()));
    std::printf("QXXML / pugixml heap over the text %.2f (with pugixml's text copy %.2f)\n",
                static_cast<double>(qxxmlHeap) / static_cast<double>(std::max<size_t>(pugixmlTree, 1)),
                static_cast<double>(qxxmlHeap) / static_cast<double>(std::max<size_t>(pugixmlHeap, 1)));
    return 0;
}
