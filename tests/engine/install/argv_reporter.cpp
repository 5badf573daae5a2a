// Test program: appends its argv, working folder and open descriptors to the file named by
// PATCHWELL_REPORT_FILE, one "run" block per start.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

int main(int argc, char** argv) {
    std::set<int> descriptors;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && std::stoi(name) != own) {
                descriptors.insert(std::stoi(name));
            }
        }
        closedir(dir);
    }
    const char* report = std::getenv("PATCHWELL_REPORT_FILE");
    if (report == nullptr) {
        return 2;
    }
    std::ofstream out(report, std::ios::app);
    out << "run\n";
    for (int i = 1; i < argc; ++i) {
        out << "arg " << argv[i] << "\n";
    }
    out << "cwd " << std::filesystem::current_path().string() << "\n";
    for (const int fd : descriptors) {
        out << "fd " << fd << "\n";
    }
    return out.good() ? 0 : 1;
}
