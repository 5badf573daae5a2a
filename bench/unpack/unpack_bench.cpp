// Builds a ZIP file and a cabinet of about 200 MB in a temporary folder and times their unpacking with our
// reader against the command-line tools installed (unzip, bsdtar, cabextract). Prints the best of three
// runs of each and the ratios. Usage: bench_unpack [megabytes]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/archive/cabinet.h"
#include "engine/archive/unzip_all.h"

// Passed to posix_spawnp so that the tools run with this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

// Runs `argv` (found on PATH, no shell) in `folder` with its output discarded; true on exit status 0.
bool Run(const std::vector<std::string>& argv, const fs::path& folder = {}) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // posix_spawnp takes non-const pointers but does not change the strings. They belong to
        // `argv`, which outlives the call.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirections of descriptors 1 and 2 happen in the child only; the benchmark's own output
    // is untouched.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!folder.empty()) {
        // Changes the directory of the child alone, so relative paths elsewhere in this process
        // keep their meaning. An empty `folder` leaves the child in the current directory.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order of the tests matters: `pid` is meaningful only when the spawn succeeded, and
    // `status` only after waitpid returned that child.
    return started == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Looks for an executable in each PATH folder. With "/usr/bin:/bin" the entries end at 8 and 13;
// `start` then becomes 14, past the size of 13, and the loop stops.
bool Installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        // For the last entry find returns npos, which min turns into the end of the string.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (::access((fs::path(folders.substr(start, end - start)) / program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Text-like data (deflates to about a third) and, for one file in eight, random bytes.
void WriteSampleFile(const fs::path& path, std::size_t size, unsigned seed) {
    static const char* const words[] = {"driver ",  "firmware ", "update ", "package ", "bios ",
                                        "version ", "\n",        "0x1F2E ", "setup ",   "install "};
    std::string data;
    data.reserve(size + 16);
    // The state depends on the seed alone, so a given file has the same content in every run of
    // the benchmark. Unsigned arithmetic wraps, as the generator needs.
    unsigned state = seed * 2654435761u + 1;
    // True for seeds 7, 15, 23 and so on.
    const bool random = seed % 8 == 7;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        if (random) {
            // The upper bits are used because the low bits of a generator modulo 2^32 repeat after
            // short periods.
            data += static_cast<char>(state >> 16);
        } else {
            data += words[(state >> 16) % 10];
            data += static_cast<char>('a' + (state >> 8) % 26);
        }
    }
    // Cuts the overshoot of the last word. The longest step adds 10 bytes, so at most 9 are
    // surplus and the 16 spare bytes reserved above are enough.
    data.resize(size);
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The best wall time of kRuns runs of `unpack` into a fresh `out`; nullopt when a run failed.
std::optional<double> BestSeconds(const fs::path& out, const std::function<bool()>& unpack) {
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        // Emptied before the clock starts, so each run creates its files instead of overwriting
        // old ones and the removal is not timed.
        fs::remove_all(out);
        fs::create_directories(out);
        const auto start = std::chrono::steady_clock::now();
        const bool unpacked = unpack();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (!unpacked) {
            // One failed run discards the earlier times as well. The output folder is left to the
            // next call or to the final removal of the temporary folder.
            return std::nullopt;
        }
        best = std::min(best, elapsed.count());
    }
    fs::remove_all(out);
    return best;
}

struct Measurement {
    std::string tool;
    std::optional<double> seconds;
};

// The first entry must be our own reader, since the others are compared with it; the list must not
// be empty.
void Report(const char* format, double megabytes, const std::vector<Measurement>& measurements) {
    const std::optional<double> ours = measurements.front().seconds;
    for (const Measurement& m : measurements) {
        if (!m.seconds) {
            std::printf("%-5s %-10s failed\n", format, m.tool.c_str());
            continue;
        }
        std::printf("%-5s %-10s %8.3f s  %8.1f MB/s", format, m.tool.c_str(), *m.seconds,
                    megabytes / *m.seconds);
        // The address tells the first entry from the others, so ours is not compared with itself.
        // A ratio above 1 means ours was faster: 3.0 s against 1.5 s prints 2.00.
        if (ours && &m != &measurements.front()) {
            std::printf("  %s/ours = %.2f", m.tool.c_str(), *m.seconds / *ours);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    std::string pattern = (fs::temp_directory_path() / "unpack-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path temp = pattern;
    const fs::path source = temp / "src";
    const std::size_t file_size = 5u << 20;
    // 200 MB give 40 files of 5 MB. The division rounds down, so 12 gives 2 files, and a request
    // below 5 still gives one.
    const std::size_t files = std::max<std::size_t>(1, (megabytes << 20) / file_size);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files; ++i) {
        // The files are spread over four folders, so unpacking has to create folders too: index 5
        // becomes pkg1/file5.bin.
        const std::string name = "pkg" + std::to_string(i % 4) + "/file" + std::to_string(i) + ".bin";
        fs::create_directories((source / name).parent_path());
        WriteSampleFile(source / name, file_size, static_cast<unsigned>(i));
        names.push_back(name);
    }
    // Taken from the files really written, not from the argument, so the rates stay right after
    // the rounding.
    const double total_mb = static_cast<double>(files * file_size) / (1 << 20);
    std::printf("%zu files, %.0f MB\n", files, total_mb);

    const fs::path zip = temp / "bench.zip";
    // Run inside the source folder with ".", so the entry names are relative. Without this archive
    // nothing can be measured, so a failure ends the program.
    if (!Run({"zip", "-q", "-r", zip.string(), "."}, source)) {
        std::fprintf(stderr, "zip failed\n");
        fs::remove_all(temp);
        return 1;
    }
    std::vector<Measurement> zip_runs;
    // The lambda captures by reference, which is fine here because BestSeconds calls it before
    // returning and does not keep it.
    zip_runs.push_back({"ours", BestSeconds(temp / "out", [&] {
                            return UnzipAll(zip.string(), (temp / "out").string()) == 1;
                        })});
    if (Installed("unzip")) {
        zip_runs.push_back(
            {"unzip", BestSeconds(temp / "out", [&] {
                 return Run({"unzip", "-q", "-o", zip.string(), "-d", (temp / "out").string()});
             })});
    }
    if (Installed("bsdtar")) {
        zip_runs.push_back(
            {"bsdtar", BestSeconds(temp / "out", [&] {
                 return Run({"bsdtar", "-x", "-f", zip.string(), "-C", (temp / "out").string()});
             })});
    }
    Report("zip", total_mb, zip_runs);

    const fs::path cabinet = temp / "bench.cab";
    // The names are relative to the source folder, which is why gcab is run from there.
    std::vector<std::string> gcab{"gcab", "-c", "-z", cabinet.string()};
    gcab.insert(gcab.end(), names.begin(), names.end());
    // The cabinet part is optional: when gcab is absent or fails, a note is printed and the exit
    // status stays 0.
    if (Installed("gcab") && Run(gcab, source)) {
        std::vector<Measurement> cab_runs;
        cab_runs.push_back({"ours", BestSeconds(temp / "out", [&] {
                                return ExtractCabinet(cabinet.string(), (temp / "out").string()) == 1;
                            })});
        if (Installed("cabextract")) {
            cab_runs.push_back(
                {"cabextract", BestSeconds(temp / "out", [&] {
                     return Run({"cabextract", "-q", "-d", (temp / "out").string(), cabinet.string()});
                 })});
        }
        Report("cab", total_mb, cab_runs);
    } else {
        std::printf("cab   gcab not installed or failed, skipped\n");
    }
    fs::remove_all(temp);
    return 0;
}
