// Runs `patchwell check` against patchwell-demo-service on loopback for catalogs of N items that all
// apply, against curl posting the same request to the same service. Prints both times, their ratio and
// the check's peak memory. The service runs for the whole size and answers once before the timing; then
// the two sides take turns, five runs each, and each one's best time counts.
//
//   check_scale_bench [ITEMS...]   (default 5000 10000 20000 40000)

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/common/each_size.h"
#include "bench/common/timed_child.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string CatalogXml(int items) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<ContentCatalog xmlns=\"http://TAV/TAVWebService/\"><ContentList>\n";
    for (int i = 0; i < items; ++i) {
        const std::string id = "NP-BENCH-" + std::to_string(i);
        text += "<Content><ID>" + id + "</ID><NAME>Bench item " + std::to_string(i) +
                "</NAME><VERSION>1.0.0.0</VERSION><DESC>An item that applies to every machine.</DESC><KIND>" +
                std::to_string(i % 3) + "</KIND><ALLOS>1</ALLOS><MSGKIND>1</MSGKIND><AUTOINSTALL>" +
                std::to_string(i % 2) +
                "</AUTOINSTALL><INDEPENDENTINSTALL>0</INDEPENDENTINSTALL>"
                "<DOWNLOADURL>{{BASE_URL}}/packages/" +
                id +
                ".zip</DOWNLOADURL><FILESIZE>1000</FILESIZE>"
                "<CHKKIND>FILE_PRESENCE</CHKKIND><CHKARG1>%CSIDL_PROGRAM_FILES%norvane\\bench\\" +
                id +
                ".txt</CHKARG1><CHKARG2>When is not</CHKARG2><STATUS>1</STATUS>"
                "<BULLETINEDATE>2009-03-07</BULLETINEDATE><OS>0</OS><GROUPCMD><ITEMCMDLINE>"
                "<ITEMCMD>GENERAL_EXECUTION</ITEMCMD><ITEMCMDARG1>setup.sh</ITEMCMDARG1></ITEMCMDLINE>"
                "</GROUPCMD></Content>\n";
    }
    return text + "</ContentList></ContentCatalog>\n";
}

constexpr const char* kRequest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:ns1=\"http://TAV/TAVWebService/\"><SOAP-ENV:Body><ns1:GetContentCatalog>"
    "<ns1:model>NV-BENCH</ns1:model><ns1:serial>B0001</ns1:serial><ns1:kind>0</ns1:kind>"
    "<ns1:version>5.1.3.0</ns1:version><ns1:language>ENU</ns1:language><ns1:test>0</ns1:test>"
    "</ns1:GetContentCatalog></SOAP-ENV:Body></SOAP-ENV:Envelope>";

// The demo service on a free loopback port; stopped at the end of the scope.
class Service {
public:
    Service(const fs::path& data, const fs::path& out) {
        const std::vector<std::string> args = {DEMO_SERVICE_PROGRAM, "--data", data.string(), "--listen",
                                               "127.0.0.1:0"};
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        constexpr std::string_view kPrefix = "listening on ";
        for (int wait = 0; wait < 200 && pid_ > 0 && base_url_.empty(); ++wait) {
            const std::string text = ReadFile(out);
            if (text.starts_with(kPrefix) && text.find('\n') != std::string::npos) {
                base_url_ = text.substr(kPrefix.size(), text.find('\n') - kPrefix.size());
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
    }
    ~Service() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    const std::string& BaseUrl() const { return base_url_; }

private:
    pid_t pid_ = -1;
    std::string base_url_;
};

// Runs `first` and `second` by turns, five times each, and keeps each one's best time; the peak memory is
// that of the last run. Taking turns lets both meet the service in the same state (a service answers its
// first requests slower than later ones) and the machine's load alike.
std::pair<bench::ChildRun, bench::ChildRun> BestByTurns(const std::vector<std::string>& first,
                                                        const std::vector<std::string>& second) {
    std::pair<bench::ChildRun, bench::ChildRun> best;
    best.first.seconds = best.second.seconds = 1e9;
    for (int run = 0; run < 5; ++run) {
        for (auto [args, kept] : {std::pair{&first, &best.first}, std::pair{&second, &best.second}}) {
            const bench::ChildRun one = bench::RunChild(*args);
            if (!one.ok) {
                *kept = one;
                return best;
            }
            kept->ok = true;
            kept->seconds = std::min(kept->seconds, one.seconds);
            kept->peak_mib = one.peak_mib;
        }
    }
    return best;
}

bool RunOne(int items) {
    char pattern[] = "/tmp/check scale bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    const fs::path base = pattern;
    const fs::path root = base / "machine";
    const fs::path data = base / "service data";
    WriteFile(data / "catalogs" / "default.xml", CatalogXml(items));
    WriteFile(base / "request.xml", kRequest);
    fs::create_directories(root / "Program Files" / "norvane" / "Norvane Patchwell");
    WriteFile(root / "sys" / "class" / "dmi" / "id" / "product_name", "NV-BENCH\n");
    WriteFile(root / "sys" / "class" / "dmi" / "id" / "product_serial", "B0001\n");
    bool ok = bench::RunChild({PWREG_PROGRAM, "--root", root.string(), "import", MACHINE_PROFILE}).ok;

    Service service(data, base / "service.out");
    const std::string endpoint = service.BaseUrl() + "/tavwebservice/tavwebservice.asmx";
    ok = ok && !service.BaseUrl().empty();
    setenv("PATCHWELL_LOG", "off", 1);
    const std::vector<std::string> curl_args = {"curl",
                                                "-s",
                                                "-f",
                                                "-o",
                                                (base / "answer.xml").string(),
                                                "-H",
                                                "Content-Type: text/xml; charset=utf-8",
                                                "-H",
                                                "SOAPAction: \"http://TAV/TAVWebService/GetContentCatalog\"",
                                                "--data-binary",
                                                "@" + (base / "request.xml").string(),
                                                endpoint};
    // One answer before any is timed, so that neither side pays for the service's first.
    ok = ok && bench::RunChild(curl_args).ok;
    const auto [check, curl] =
        BestByTurns({PATCHWELL_PROGRAM, "--root", root.string(), "--endpoint", endpoint, "check"}, curl_args);
    const std::string searched =
        ReadFile(root / "Program Files" / "norvane" / "Norvane Patchwell" / "SearchedCatalog.xml");
    size_t found = 0;
    for (size_t at = searched.find("<ID>"); at != std::string::npos; at = searched.find("<ID>", at + 1)) {
        ++found;
    }
    ok = ok && check.ok && curl.ok;
    std::printf("%8d  %8zu  %10.3f  %10.1f  %10.3f  %8.2f  %12.1f%s\n", items, found, check.seconds,
                check.peak_mib, curl.seconds, check.seconds / curl.seconds,
                static_cast<double>(fs::file_size(base / "answer.xml")) / 1024.0,
                ok ? "" : "  (a run failed)");
    std::fflush(stdout);
    std::error_code error;
    fs::remove_all(base, error);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<int> sizes = bench::SizesFromArguments(argc, argv, {5000, 10000, 20000, 40000});
    std::printf("%8s  %8s  %10s  %10s  %10s  %8s  %12s\n", "items", "applied", "check (s)", "peak (MiB)",
                "curl (s)", "ratio", "answer (KiB)");
    bool ok = true;
    for (const int items : sizes) {
        ok = RunOne(items) && ok;
    }
    return ok ? 0 : 1;
}
