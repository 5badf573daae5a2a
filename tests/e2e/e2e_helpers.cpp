/*
 * Runs programs as child processes and builds what they work on: temporary folders, signing keys,
 * ZIP packages, catalog XML and prepared machines. Nearly all of it rests on RunningProgram, which
 * sends a child's output to files and keeps its exit status once it has been reaped; the signer,
 * the demo service and the machine setup start their tools through it. Failed setup throws through
 * Require, while the functions that inspect results report a missing or broken file as an empty or
 * descriptive value. Snapshots are taken before and after a run and then compared.
 */
#include "tests/e2e/e2e_helpers.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "qxxml/QXDom.h"
#include "qxxml/QXParser.h"

// POSIX leaves this declaration to the program. RunningProgram filters these entries to build the
// child's environment.
extern char** environ;

namespace e2e {

namespace {

// A program that is still running after this long has hung; it is killed so the test fails.
constexpr auto kHangBound = std::chrono::seconds(240);

// An empty TMPDIR counts as unset, since an empty path would put the folders in the working
// directory.
fs::path BaseTemp() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
}

void Require(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// Writes the low byte first and drops everything above 16 bits, so callers must keep lengths and
// counts below 65536.
void PutLe16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first: 0x04034b50 becomes the bytes 50 4b 03 04, the "PK" mark that opens a
// ZIP entry.
void PutLe32(std::string& out, uint32_t value) {
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

std::string Deflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits give a raw deflate stream without zlib's header and checksum, which is
    // the form a ZIP entry holds.
    Require(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK, "deflateInit2");
    // Room for the worst case lets a single deflate call with Z_FINISH complete the stream; the
    // string is cut to the real length afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // The stream is freed before the result is checked, so a throw from Require doesn't leak it.
    deflateEnd(&stream);
    Require(result == Z_STREAM_END, "deflate");
    return out;
}

}  // namespace

TempFolder::TempFolder() {
    // mkdtemp replaces the six X's in place, so it needs a writable string. The blank in the name
    // puts a space into every path below the folder.
    std::string pattern = (BaseTemp() / "patchwell e2e.XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // PATCHWELL_E2E_KEEP=1 keeps the folders of a run for a look at what happened.
    const char* keep = std::getenv("PATCHWELL_E2E_KEEP");
    if (keep != nullptr && std::string_view(keep) == "1") {
        return;
    }
    // Entries can't be removed from a folder without owner rights on it, so these come back first.
    // The error_code overloads keep the destructor from throwing; a failed removal just leaves the
    // folder.
    std::error_code error;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

// Everything that allocates is done before the fork, so the child only redirects its streams and
// starts the program. Output goes to files because a full pipe that nobody reads would block the
// child. The first argument must be a path: execve doesn't search PATH.
RunningProgram::RunningProgram(const std::vector<std::string>& argv, const fs::path& folder,
                               const ProgramEnvironment& environment) {
    // The process ID separates test processes that share a folder, the counter separates the
    // programs of one process; otherwise one run would truncate another's output.
    static int counter = 0;
    const std::string stem = "program-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    out_path_ = folder / (stem + ".out");
    err_path_ = folder / (stem + ".err");
    const fs::path tmp = folder / "tmp";
    fs::create_directories(tmp);

    // A variable the caller gives replaces the inherited one of its name ("NAME=" sets it empty).
    const auto given = [&environment](std::string_view entry) {
        // The name keeps its "=", so a given "PATH=" replaces PATH but leaves a variable such as
        // PATHEXT alone.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(environment.variables.begin(), environment.variables.end(),
                           [name](const std::string& variable) { return variable.starts_with(name); });
    };
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Settings from the shell that started the tests must not steer the program, so inherited
        // TMPDIR and PATCHWELL_ variables are dropped. Those the caller gives are added below.
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0 && std::strncmp(*entry, "PATCHWELL_", 10) != 0 &&
            !given(*entry)) {
            variables.emplace_back(*entry);
        }
    }
    variables.push_back("TMPDIR=" + tmp.string());
    bool log_set = false;
    for (const std::string& variable : environment.variables) {
        log_set = log_set || variable.starts_with("PATCHWELL_LOG=");
        variables.push_back(variable);
    }
    // Logging is off unless the caller names PATCHWELL_LOG, even with an empty value.
    if (!log_set) {
        variables.push_back("PATCHWELL_LOG=off");
    }
    // These pointers lead into the strings of `variables`, so they are taken after its last
    // push_back: growing the vector could move the strings and leave the pointers dangling.
    std::vector<char*> env_pointers;
    for (std::string& variable : variables) {
        env_pointers.push_back(variable.data());
    }
    env_pointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (std::string& arg : args) {
        arg_pointers.push_back(arg.data());
    }
    arg_pointers.push_back(nullptr);

    pid_ = fork();
    Require(pid_ >= 0, "fork");
    if (pid_ == 0) {
        const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        // A child that can't set up its streams ends with 126, one that can't start the program
        // with 127; the parent sees both as ordinary exit statuses. _exit skips the exit handlers
        // and the buffered output copied from the test process.
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        // The program leads a process group whose number is its own process ID, so a kill can also
        // reach the processes it starts.
        setpgid(0, 0);
        execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
        _exit(127);
    }
}

// Without a status the child hasn't been reaped; killing it here leaves neither a running program
// nor a zombie behind.
RunningProgram::~RunningProgram() {
    if (!status_) {
        Kill();
    }
}

// Death by a signal is reported as 128 plus its number, as shells do: SIGKILL (9) gives 137.
// Setting status_ also marks the process as reaped. From then on its ID may belong to another
// process, so the other methods check status_ before they wait or send a signal.
RunResult RunningProgram::Collect(int wait_status) {
    status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    RunResult result;
    result.status = *status_;
    result.out = ReadText(out_path_);
    result.err = ReadText(err_path_);
    return result;
}

// Looks without blocking. If the program has ended this reaps it, and a later Wait takes the
// status from status_ and the output from the files.
bool RunningProgram::Exited() {
    if (status_) {
        return true;
    }
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
        Collect(wait_status);
        return true;
    }
    return false;
}

// Polls instead of blocking in waitpid so that the time limit can take effect. A hung program is
// killed with its group and comes back with status 137.
RunResult RunningProgram::Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    int wait_status = 0;
    while (!status_) {
        const pid_t done = waitpid(pid_, &wait_status, WNOHANG);
        if (done == pid_) {
            return Collect(wait_status);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return Kill();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached only when the program was already reaped, for example by Exited, since the loop is
    // otherwise left through a return.
    RunResult result;
    result.status = *status_;
    result.out = ReadText(out_path_);
    result.err = ReadText(err_path_);
    return result;
}

RunResult RunningProgram::Kill() {
    return KillWith(true);
}

RunResult RunningProgram::KillProgramOnly() {
    return KillWith(false);
}

// Sends nothing once the program has been reaped. With `group` false, the processes it started
// keep running, which is how a crash of the program alone is played.
RunResult RunningProgram::KillWith(bool group) {
    if (!status_) {
        if (group) {
            kill(-pid_, SIGKILL);
        }
        // The group doesn't exist until the child has called setpgid, so a kill right after the
        // start may miss it; this second signal reaches the program either way.
        kill(pid_, SIGKILL);
        int wait_status = 0;
        // Blocking is fine here, as SIGKILL can't be caught or ignored. If the program ended by
        // itself just before, its own exit status is collected.
        waitpid(pid_, &wait_status, 0);
        return Collect(wait_status);
    }
    return Wait();
}

RunResult RunProgram(const std::vector<std::string>& argv, const fs::path& folder,
                     const ProgramEnvironment& environment) {
    RunningProgram program(argv, folder, environment);
    return program.Wait();
}

// A file that is missing or can't be opened reads as an empty string, with no error.
std::string ReadText(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text, fs::perms perms) {
    fs::create_directories(path.parent_path());
    {
        std::ofstream output(path, std::ios::binary | std::ios::trunc);
        output << text;
        // The explicit flush brings a write error, such as a full disk, to light; the stream's
        // destructor would swallow it.
        Require(static_cast<bool>(output.flush()), "write " + path.string());
    }
    fs::permissions(path, perms);
}

// Makes a short-lived CA and a code signing certificate issued by it. The order of the steps
// counts: the last one reads the CA's certificate and key from the first and the request from the
// second. The keys stay unencrypted because standard input is /dev/null and no passphrase could be
// typed.
Signer::Signer(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    ca_ = folder_ / "e2e-ca.pem";
    cert_ = folder_ / "signer.pem";
    key_ = folder_ / "signer.key";
    const std::string ca_key = (folder_ / "ca.key").string();
    const std::string csr = (folder_ / "signer.csr").string();
    const std::string ext = (folder_ / "signer.ext").string();
    WriteText(ext, "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
    const std::vector<std::vector<std::string>> steps = {
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
         "/CN=Patchwell e2e CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
         "keyUsage=critical,keyCertSign", "-keyout", ca_key, "-out", ca_.string()},
        {"/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Patchwell e2e Signer",
         "-keyout", key_.string(), "-out", csr},
        {"/usr/bin/openssl", "x509", "-req", "-days", "1", "-in", csr, "-CA", ca_.string(), "-CAkey", ca_key,
         "-CAcreateserial", "-extfile", ext, "-out", cert_.string()},
    };
    for (const auto& step : steps) {
        const RunResult result = RunProgram(step, folder_);
        Require(result.status == 0, "openssl: " + result.err);
    }
}

// Writes a detached DER signature beside the program, so run.sh gets run.sh.p7s. With -binary the
// exact bytes are signed, without line end conversion; any later change to the program needs a new
// signature.
void Signer::Sign(const fs::path& program) const {
    const RunResult result = RunProgram(
        {"/usr/bin/openssl", "cms", "-sign", "-binary", "-in", program.string(), "-signer", cert_.string(),
         "-inkey", key_.string(), "-outform", "DER", "-out", program.string() + ".p7s"},
        folder_);
    Require(result.status == 0, "openssl cms: " + result.err);
}

// Port 0 lets the system pick a free port, so services running at once don't collide. The real
// address has to be read back from the output. If the start fails and this throws, the member
// program_ is destroyed and kills a service still running.
DemoService::DemoService(const fs::path& data, const fs::path& folder,
                         const std::vector<std::string>& switches) {
    std::vector<std::string> argv = {DEMO_SERVICE_PROGRAM, "--data", data.string(), "--listen",
                                     "127.0.0.1:0"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    program_ = std::make_unique<RunningProgram>(argv, folder, ProgramEnvironment{});
    // The first line of its output names the address.
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (base_url_.empty()) {
        const std::string text = ReadText(program_->OutPath());
        const std::string prefix = "listening on ";
        // The file may be read while the line is half written, so a missing newline means try
        // again. The address is what stands between the 13-character prefix and that newline.
        if (text.starts_with(prefix) && text.find('\n') != std::string::npos) {
            base_url_ = text.substr(prefix.size(), text.find('\n') - prefix.size());
            break;
        }
        Require(!program_->Exited(), "patchwell-demo-service ended at start");
        Require(std::chrono::steady_clock::now() < deadline, "patchwell-demo-service did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    endpoint_ = base_url_ + "/tavwebservice/tavwebservice.asmx";
}

DemoService::~DemoService() {
    if (!program_->Exited()) {
        // SIGTERM gives the service a chance to shut down in order; if it doesn't end, Wait kills
        // it at the time limit.
        kill(program_->Pid(), SIGTERM);
        program_->Wait();
    }
}

// Sets up a machine below `root`; `work` only takes the output of the setup program. The model and
// serial number go where Linux keeps them under /sys, but inside `root`, so they are the same on
// every host.
Machine PrepareMachine(const fs::path& root, const fs::path& ca_certificate, const fs::path& work) {
    const RunResult result = RunProgram({FIRSTRUN_PROGRAM, "--root", root.string(), "--profile",
                                         PATCHWELL_SOURCE_DIR "/resources/machine-profile.reg", "--tavdebug",
                                         TAVDEBUG_PROGRAM, "--trust", ca_certificate.string()},
                                        work);
    Require(result.status == 0, "patchwell-firstrun: " + result.err);
    WriteText(root / "sys/class/dmi/id/product_name", "NV-E2E 1\n");
    WriteText(root / "sys/class/dmi/id/product_serial", "E2E0001\n");
    return Machine{root};
}

// Maps each path relative to `root` to its mode and, unless it is a folder, its size and
// modification time. Contents aren't read. Exclusions must be relative to `root` too.
Snapshot TakeSnapshot(const fs::path& root, const std::vector<fs::path>& excluded) {
    Snapshot snapshot;
    std::error_code error;
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        const fs::path relative = it->path().lexically_relative(root);
        bool skip = false;
        for (const fs::path& exclusion : excluded) {
            // Compares whole path components: the exclusion "a/b" covers "a/b" and "a/b/c" but not
            // "a/bc".
            const auto [end, _] =
                std::mismatch(exclusion.begin(), exclusion.end(), relative.begin(), relative.end());
            if (end == exclusion.end()) {
                skip = true;
            }
        }
        if (skip) {
            // Keeps the walk out of an excluded folder. A link to a folder isn't entered anyway,
            // so it needs no such step.
            if (it->is_directory() && !it->is_symlink()) {
                it.disable_recursion_pending();
            }
            continue;
        }
        struct stat info {};
        // lstat describes a link itself rather than its target, so a redirected link shows up and
        // a dangling one still has a state.
        lstat(it->path().c_str(), &info);
        std::ostringstream line;
        line << std::oct << info.st_mode << std::dec << " ";
        // A folder's time and size can change when entries come and go, which the entries
        // themselves already show, so only its mode is kept: a folder with mode 0755 gives "40755
        // ".
        if (!S_ISDIR(info.st_mode)) {
            line << info.st_size << " " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
        }
        snapshot[relative.string()] = line.str();
    }
    return snapshot;
}

// Marks new paths with "+", changed ones with "~" and vanished ones with "-". Equal snapshots give
// an empty list.
std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> lines;
    for (const auto& [path, state] : after) {
        const auto old = before.find(path);
        if (old == before.end()) {
            lines.push_back("+ " + path);
        } else if (old->second != state) {
            lines.push_back("~ " + path);
        }
    }
    for (const auto& [path, state] : before) {
        if (!after.contains(path)) {
            lines.push_back("- " + path);
        }
    }
    return lines;
}

// Gives "ok" for an intact database, otherwise the first problem found, SQLite's error message or
// "cannot open". Opening read-only keeps the check from creating a missing file.
std::string StoreIntegrity(const fs::path& database) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        } else {
            result = sqlite3_errmsg(db);
        }
        // The text was copied into `result` above, as finalizing frees it. The statement must go
        // before the connection, which can't close while one is open; both calls accept null.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

bool DocumentLoads(const fs::path& path) {
    QXParser parser;
    return parser.loadFile(path.c_str()) == 0;
}

// A file that doesn't load gives the same empty list as one without the tag. An element without
// text still adds an empty string, so the count matches the elements.
std::vector<std::string> ElementTexts(const fs::path& path, const char* tag) {
    std::vector<std::string> texts;
    QXParser parser;
    if (parser.loadFile(path.c_str()) != 0) {
        return texts;
    }
    QXNodeList* list = parser.getDocument()->getElementsByTagName(tag);
    for (unsigned long i = 0; list != nullptr && i < list->getLength(); ++i) {
        const auto* element = dynamic_cast<QXElement*>(list->item(i));
        const char* text = element != nullptr ? element->getContent() : nullptr;
        texts.emplace_back(text != nullptr ? text : "");
    }
    return texts;
}

// Builds the archive in memory: each entry's header and data go to `archive` while its index
// record collects in `directory`, which is appended at the end. Entries can carry a wrong checksum
// or size on purpose, to make damaged packages.
std::string MakeZip(const std::vector<ZipEntry>& entries) {
    std::string archive;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const std::string body = entry.deflate ? Deflate(entry.data) : entry.data;
        // ZIP checksums cover the uncompressed data, so this uses entry.data and not `body`.
        // Flipping one bit is enough for a certain mismatch.
        uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                                   static_cast<uInt>(entry.data.size())));
        if (entry.flip_crc) {
            crc ^= 1;
        }
        // A declared size replaces only the uncompressed size; the compressed size stays true, so
        // a reader still finds the next entry.
        const uint32_t size = entry.declared_size.value_or(static_cast<uint32_t>(entry.data.size()));
        // Taken before the local header is appended, because the index record must point to that
        // header's first byte.
        const uint32_t offset = static_cast<uint32_t>(archive.size());
        // Both headers hold these fields in the same order, so writing them in one place keeps the
        // two in agreement, false values included.
        const auto common = [&](std::string& out) {
            PutLe16(out, 20);                        // version needed
            PutLe16(out, 0);                         // flags
            PutLe16(out, entry.deflate ? 8 : 0);     // method
            PutLe16(out, 0);                         // time
            // The date packs years since 1980, month and day: 29, 1 and 1 give 14848 + 32 + 1 =
            // 14881.
            PutLe16(out, (29 << 9) | (1 << 5) | 1);  // 2009-01-01
            PutLe32(out, crc);
            PutLe32(out, static_cast<uint32_t>(body.size()));
            PutLe32(out, size);
            PutLe16(out, static_cast<uint32_t>(entry.name.size()));
            PutLe16(out, 0);  // extra
        };
        PutLe32(archive, 0x04034b50);
        common(archive);
        archive += entry.name;
        archive += body;

        PutLe32(directory, 0x02014b50);
        PutLe16(directory, (3 << 8) | 20);  // made by Unix
        common(directory);
        PutLe16(directory, 0);  // comment
        PutLe16(directory, 0);  // disk
        PutLe16(directory, 0);  // internal attributes
        // With Unix named as the maker, readers take the file mode from the upper 16 bits: 0100755
        // becomes 0x81ED0000.
        PutLe32(directory, entry.unix_mode << 16);
        PutLe32(directory, offset);
        directory += entry.name;
    }
    // The end record needs the place where the index starts, so it is noted before the index is
    // appended.
    const uint32_t directory_offset = static_cast<uint32_t>(archive.size());
    archive += directory;
    PutLe32(archive, 0x06054b50);
    PutLe16(archive, 0);
    PutLe16(archive, 0);
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single file.
    PutLe16(archive, static_cast<uint32_t>(entries.size()));
    PutLe16(archive, static_cast<uint32_t>(entries.size()));
    PutLe32(archive, static_cast<uint32_t>(directory.size()));
    PutLe32(archive, directory_offset);
    PutLe16(archive, 0);
    return archive;
}

// Each input character is looked at once, so the ampersands written here aren't escaped again.
// Bytes outside the five cases, UTF-8 among them, pass unchanged.
std::string EscapeXml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Writes the items in the order given. Fields without a counterpart in CatalogItem get the same
// fixed value for each item; the condition asks for condition_file to be absent.
std::string CatalogXml(const std::vector<CatalogItem>& items) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ContentCatalog xmlns=\"http://TAV/TAVWebService/\">"
        "<ContentList>\n";
    // Appends straight to `xml`, so the order of the calls is the order of the elements. Values
    // are escaped, tags are not.
    const auto field = [&](const char* tag, const std::string& value) {
        xml += std::string("<") + tag + ">" + EscapeXml(value) + "</" + tag + ">";
    };
    for (const CatalogItem& item : items) {
        xml += "<Content>";
        field("ID", item.id);
        field("NAME", item.name);
        field("VERSION", item.version);
        field("DESC", item.desc);
        field("KIND", item.kind);
        field("ALLOS", "1");
        field("MSGKIND", "1");
        field("AUTOINSTALL", item.autoinstall);
        field("INDEPENDENTINSTALL", item.independent);
        field("DOWNLOADURL", item.download_url);
        field("FILESIZE", item.file_size);
        field("CHKKIND", "FILE_PRESENCE");
        field("CHKARG1", item.condition_file);
        field("CHKARG2", "When is not");
        field("STATUS", "1");
        field("BULLETINEDATE", item.bulletin_date);
        field("OS", "0");
        xml += "<GROUPCMD>";
        // Each command holds six texts, the kind and five arguments; unused ones are empty strings
        // and still get their element. An item without commands gets an empty GROUPCMD.
        for (const auto& command : item.commands) {
            xml += "<ITEMCMDLINE>";
            field("ITEMCMD", command[0]);
            field("ITEMCMDARG1", command[1]);
            field("ITEMCMDARG2", command[2]);
            field("ITEMCMDARG3", command[3]);
            field("ITEMCMDARG4", command[4]);
            field("ITEMCMDARG5", command[5]);
            xml += "</ITEMCMDLINE>";
        }
        xml += "</GROUPCMD></Content>\n";
    }
    return xml + "</ContentList></ContentCatalog>\n";
}

}  // namespace e2e
