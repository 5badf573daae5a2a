/*
 * Gives the archive tests their files and tools: temporary folders, child processes, ZIP files
 * written by python3 scripts, byte patching and folder listings. The ZIP writers turn their input
 * into hex text, hand it to an embedded script through Run and report whether the script exited
 * with 0. Tests then read the archive into a string, find a header by entry name, patch bytes at
 * fixed offsets from it and write the string back. The byte accessors throw on an offset outside
 * the string, so a failed search does not pass unnoticed there.
 */
#include "archive_test_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Handed to the child in Run, so a variable a test sets, such as TZ, reaches the programs it
// starts.
extern char** environ;

namespace archive_test {

namespace {

// Writes the entries of a plan file (one line each: name, data, deflate, system, attributes, date, time,
// extra; the texts in hex, "-" for an empty one) into a ZIP file, as a stream when asked.
constexpr const char* kZipWriter = R"PY(
import io, sys, zipfile
out, plan, streamed = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open(out, 'wb') as raw:
    with zipfile.ZipFile(Unseekable(raw) if streamed else raw, 'w') as z:
        for line in open(plan):
            name, data, deflate, system, attr, date, time, extra = line.split()
            date, time = int(date), int(time)
            stamp = ((date >> 9) + 1980, (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2)
            text = lambda hex: b'' if hex == '-' else bytes.fromhex(hex)
            info = zipfile.ZipInfo(text(name).decode('utf-8'), stamp)
            info.compress_type = zipfile.ZIP_DEFLATED if deflate == '1' else zipfile.ZIP_STORED
            info.create_system = int(system)
            info.external_attr = int(attr)
            info.extra = text(extra)
            z.writestr(info, text(data))
)PY";

// Writes one stored entry under traditional PKWARE encryption with the empty password.
constexpr const char* kEncryptedZipWriter = R"PY(
import struct, sys, zlib
out, name, data, good = sys.argv[1], sys.argv[2].encode(), bytes.fromhex(sys.argv[3]), sys.argv[4] == '1'
def crc_byte(c, b): return zlib.crc32(bytes([b]), c ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
keys = [0x12345678, 0x23456789, 0x34567890]
def update(b):
    keys[0] = crc_byte(keys[0], b)
    keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
    keys[2] = crc_byte(keys[2], keys[1] >> 24)
def encrypt(b):
    t = (keys[2] | 2) & 0xFFFF
    c = b ^ (((t * (t ^ 1)) >> 8) & 0xFF)
    update(b)
    return c
crc = zlib.crc32(data)
header = bytes(range(1, 12)) + bytes([(crc >> 24) if good else ((crc >> 24) ^ 0x5A)])
body = bytes(encrypt(b) for b in header + data)
time, date = 0x1883, 0x5022
local = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 1, 0, time, date, crc, len(body), len(data), len(name), 0)
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 1, 0, time, date, crc, len(body), len(data),
                      len(name), 0, 0, 0, 0, 0, 0)
directory = central + name
end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 1, 1, len(directory), len(local) + len(name) + len(body), 0)
open(out, 'wb').write(local + name + body + directory + end)
)PY";

// The "-" keeps an empty text visible in a plan line: the script splits the line at white space,
// where an empty field would vanish and shift those after it.
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // The cast matters where char is signed: 0xE9 would be negative and index before the
        // table, while as unsigned it gives 'e' and then '9'.
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex.empty() ? "-" : hex;  // an empty text
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "archive-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the folder, so `pattern` holds
    // the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors go into this code throughout, because an exception leaving a destructor would end the
    // test program.
    std::error_code ignored;
    // Read-only folders left by a test would stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The rights are added before the iterator advances, which is when it opens the folder.
        // Symlinks are passed over because is_directory and permissions follow them and would
        // change a folder outside this one.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

int Run(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
    // The pointers refer to the strings in `argv`, which outlive the child's start. `argv` needs
    // at least the program name.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!folder.empty()) {
        // The folder is changed in the child only, so the test's own working directory stays put.
        // Relative paths in `argv` therefore count from `folder`.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    // A child ended by a signal has no exit status and gives -1, the same as one that could not be
    // started.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool WritePythonZip(const std::filesystem::path& zip, const std::vector<PlannedEntry>& entries,
                    bool streamed) {
    std::ostringstream plan;
    for (const PlannedEntry& entry : entries) {
        // The Unix mode sits in the upper 16 bits of the external attributes.
        const std::uint32_t attributes = entry.externalAttributes.value_or(0100644u << 16);
        // A DOS date packs years since 1980, month and day: 40, 1 and 2 give 0x5022. The time that
        // goes with it below is 03:04:06, as seconds count in twos. A given date brings its own
        // `dosTime`, so 0 then means midnight.
        const std::uint16_t date = entry.dosDate.value_or((40 << 9) | (1 << 5) | 2);  // 2020-01-02
        plan << Hex(entry.name) << ' ' << Hex(entry.data) << ' ' << (entry.deflate ? 1 : 0) << ' '
             << entry.createSystem << ' ' << attributes << ' ' << date << ' '
             << (entry.dosDate ? entry.dosTime : (3 << 11) | (4 << 5) | 3) << ' ' << Hex(entry.extra) << '\n';
    }
    const std::filesystem::path plan_file = zip.string() + ".plan";
    WriteFile(plan_file, plan.str());
    // With -c, Python puts "-c" in sys.argv[0], so the script's own arguments start at 1. The plan
    // file is already closed here, as WriteFile ends its stream on return.
    const int status =
        Run({"python3", "-c", kZipWriter, zip.string(), plan_file.string(), streamed ? "1" : "0"});
    std::filesystem::remove(plan_file);
    return status == 0;
}

bool WriteEncryptedZip(const std::filesystem::path& zip, const std::string& name, const std::string& data,
                       bool check_byte_matches) {
    // The check byte is the last of the 12 header bytes encrypted before the data and repeats the
    // top byte of the CRC. The script changes it when `check_byte_matches` is false and leaves the
    // data and the CRC right.
    return Run({"python3", "-c", kEncryptedZipWriter, zip.string(), name, Hex(data),
                check_byte_matches ? "1" : "0"}) == 0;
}

std::string ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, so comparing with "" does not prove
    // that the file exists.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    // The parent folder must exist already; a failed open or write is not reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t Find(const std::string& bytes, std::string_view needle, std::size_t from) {
    return bytes.find(needle, from);
}

void PatchLe16(std::string& bytes, std::size_t offset, std::uint16_t value) {
    // Low byte first: 0x0021 is stored as 21 00. at() throws when the offset lies outside the
    // string, so patching cannot make it longer.
    bytes.at(offset) = static_cast<char>(value & 0xFF);
    bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

void PatchLe32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::uint32_t ReadLe32(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // Starts at the highest byte, so each step shifts the earlier ones up: 78 56 34 12 reads as
    // 0x12345678.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    }
    return value;
}

std::size_t LocalHeaderOf(const std::string& zip, std::string_view name) {
    for (std::size_t at = zip.find("PK\3\4"); at != std::string::npos; at = zip.find("PK\3\4", at + 1)) {
        // The name follows the 30 fixed bytes of a local header. Only `name.size()` bytes are
        // compared, so a name that begins a longer one finds whichever entry comes first.
        if (zip.compare(at + 30, name.size(), name) == 0) {
            return at;
        }
    }
    return std::string::npos;
}

std::size_t CentralRecordOf(const std::string& zip, std::string_view name) {
    for (std::size_t at = zip.find("PK\1\2"); at != std::string::npos; at = zip.find("PK\1\2", at + 1)) {
        // A central record has 46 fixed bytes before the name; the comparison is otherwise the
        // same as in LocalHeaderOf.
        if (zip.compare(at + 46, name.size(), name) == 0) {
            return at;
        }
    }
    return std::string::npos;
}

int CountOpenDescriptors() {
    // The count includes the descriptor the iterator itself holds on the folder. It is there in
    // every call, so two counts can be compared.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

std::vector<std::string> ListTree(const std::filesystem::path& root) {
    std::vector<std::string> paths;
    // Throws when `root` does not exist, so an empty list also shows that the folder is there.
    // Links are listed but not entered.
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string relative = std::filesystem::relative(it->path(), root).string();
        // Links are tested first, because is_directory follows them and would mark a link to a
        // folder with '/'.
        if (it->is_symlink()) {
            relative += '@';
        } else if (it->is_directory()) {
            relative += '/';
        }
        paths.push_back(relative);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string SampleData(std::size_t size, unsigned seed) {
    static const char* const words[] = {"driver ",  "firmware ", "update ", "package ", "bios ",
                                        "version ", "\n",        "0x1F2E ", "setup ",   "install "};
    std::string data;
    // The last round adds at most 10 bytes, the 9 of "firmware " and one letter, so the spare 16
    // avoid a reallocation before the text is cut to `size`.
    data.reserve(size + 16);
    unsigned state = seed * 2654435761u + 1;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after a few
        // steps. Unsigned overflow wraps, so the same seed gives the same text everywhere int has
        // 32 bits.
        data += words[(state >> 16) % 10];
        data += static_cast<char>('a' + (state >> 8) % 26);
    }
    data.resize(size);
    return data;
}

}  // namespace archive_test
