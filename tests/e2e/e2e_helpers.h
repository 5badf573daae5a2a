#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// A fresh folder with a blank in its name, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

struct RunResult {
    int status = -1;  // exit status; 128 + N for a signal N
    std::string out;
    std::string err;
};

// Environment entries ("NAME=value") added to the programs' environment. TMPDIR always points into the
// test's own folder; PATCHWELL_LOG is "off" unless given here.
struct ProgramEnvironment {
    std::vector<std::string> variables;
};

// A started program whose output goes to files in `folder`.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& argv, const fs::path& folder,
                   const ProgramEnvironment& environment);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t Pid() const { return pid_; }
    const fs::path& OutPath() const { return out_path_; }
    // Waits for the end (killing the program after a generous bound so a hang fails instead of blocking).
    RunResult Wait();
    // SIGKILL to the program and every process it started, then waits.
    RunResult Kill();
    // SIGKILL to the program alone (what it started runs on), then waits.
    RunResult KillProgramOnly();
    bool Exited();

private:
    RunResult Collect(int wait_status);
    RunResult KillWith(bool group);

    pid_t pid_ = -1;
    fs::path out_path_;
    fs::path err_path_;
    std::optional<int> status_;
};

RunResult RunProgram(const std::vector<std::string>& argv, const fs::path& folder,
                     const ProgramEnvironment& environment = {});

std::string ReadText(const fs::path& path);
void WriteText(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644));

// A CA in the product's trust store and a code-signing certificate under it, made at run time.
class Signer {
public:
    explicit Signer(const fs::path& folder);
    const fs::path& CaCertificate() const { return ca_; }
    // Writes `program`.p7s, the detached DER signature of the program.
    void Sign(const fs::path& program) const;

private:
    fs::path folder_;
    fs::path ca_;
    fs::path cert_;
    fs::path key_;
};

// patchwell-demo-service on 127.0.0.1 with a data folder of its own.
class DemoService {
public:
    DemoService(const fs::path& data, const fs::path& folder, const std::vector<std::string>& switches = {});
    ~DemoService();
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;
    const std::string& Endpoint() const { return endpoint_; }
    const std::string& BaseUrl() const { return base_url_; }

private:
    std::unique_ptr<RunningProgram> program_;
    std::string base_url_;
    std::string endpoint_;
};

// A machine root prepared by patchwell-firstrun, with a model and serial number.
struct Machine {
    fs::path root;
    fs::path ProductFolder() const { return root / "Program Files" / "norvane" / "Norvane Patchwell"; }
};
Machine PrepareMachine(const fs::path& root, const fs::path& ca_certificate, const fs::path& work);

// Every entry below `root` (relative path -> type, size and modification time), minus `excluded` paths
// (relative, each with everything below it).
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const fs::path& root, const std::vector<fs::path>& excluded = {});
// The differences between two snapshots, one line each ("+ path", "- path", "~ path").
std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after);

// The answer of PRAGMA integrity_check on the SQLite file ("ok" when intact).
std::string StoreIntegrity(const fs::path& database);

// True when QXParser loads the file.
bool DocumentLoads(const fs::path& path);
// The texts of every `tag` element of the document (empty when it does not load).
std::vector<std::string> ElementTexts(const fs::path& path, const char* tag);

// A ZIP archive built byte by byte, so entries can be anything a hostile package holds.
struct ZipEntry {
    std::string name{};
    std::string data{};
    bool deflate = false;
    std::optional<uint32_t> declared_size{};  // the uncompressed size to claim
    bool flip_crc = false;
    uint32_t unix_mode = 0100644;
};
std::string MakeZip(const std::vector<ZipEntry>& entries);

std::string EscapeXml(const std::string& text);

// One catalog item, as the service's catalog file holds it.
struct CatalogItem {
    std::string id;
    std::string name{};
    std::string version = "1.0.0.0";
    std::string desc = "e2e item";
    std::string kind = "1";
    std::string autoinstall = "0";
    std::string download_url;
    std::string file_size = "1";
    std::string independent = "0";
    std::string bulletin_date = "2009-01-01";
    // Holds while the file is absent.
    std::string condition_file = "%CSIDL_PROGRAM_FILES%norvane\\E2E\\never-there.txt";
    std::vector<std::array<std::string, 6>> commands;
};
std::string CatalogXml(const std::vector<CatalogItem>& items);

}  // namespace e2e
