// patchwell-firstrun: run once by the installer, as root, after the files are in place. Creates the
// product's folders and key, seeds the machine from the machine profile (keeping the values it already
// holds) and writes "TAVDebug.bat". Running it again changes nothing that is already right.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "first_run.h"
#include "platform/machine_root.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: patchwell-firstrun [--root DIR] [--profile FILE] [--tavdebug PROGRAM] [--resources DIR]\n"
    "                          [--trust CERT.pem]...\n"
    "\n"
    "Prepares the machine for Norvane Patchwell: the product folder with Downloads, Archives and\n"
    "TrustStore and Resource, the runtime folder and the registry store (owned by root, writable by it\n"
    "only), the product key, the machine profile's keys and values that are still absent, the machine's\n"
    "language from the system's locale (LC_ALL, LC_MESSAGES, LANG, else /etc/default/locale) unless one\n"
    "is set, the PCI and USB devices from sysfs, the language files and help pages in Resource, and\n"
    "\"TAVDebug.bat\" in the product folder. Safe to run again.\n"
    "\n"
    "  --root DIR          prepare the machine under DIR instead of this one (no root needed)\n"
    "  --profile FILE      the machine profile (default: ../share/norvane-patchwell/machine-profile.reg\n"
    "                      next to this program)\n"
    "  --tavdebug PROGRAM  the debugger \"TAVDebug.bat\" starts (default: tavdebug next to this program)\n"
    "  --resources DIR     copy the language files and help pages (*.dat, *.htm) of DIR into Resource\n"
    "                      (default: the Resource folder beside the profile, when there is one)\n"
    "  --trust CERT.pem    copy a CA certificate into the trust store (programs from packages run only\n"
    "                      when signed under one of these)\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 bad usage.\n";

// Returns the status besides printing, so main can leave with `return Usage(...)`; the message
// goes first, then the help text, both on standard error.
int Usage(std::string_view message) {
    std::cerr << "patchwell-firstrun: " << message << "\n" << kUsage;
    return kExitUsage;
}

// The folder this program was started from.
fs::path ProgramFolder() {
    // /proc/self/exe links to the running executable, so the result depends neither on the working
    // directory nor on how the command was typed. With the error_code overload a failed read gives
    // an empty path instead of an exception.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

// Relative text is joined to the working directory and then tidied as text only, so the path need
// not exist: "../b/./c" given in /home/x becomes /home/b/c. An empty result stands for failure,
// which main checks.
fs::path Absolute(const std::string& text) {
    std::error_code error;
    fs::path path = fs::absolute(text, error);
    return error ? fs::path() : path.lexically_normal();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const fs::path here = ProgramFolder();
    FirstRunOptions options;
    options.profile =
        (here / ".." / "share" / "norvane-patchwell" / "machine-profile.reg").lexically_normal();
    options.tavdebug = here / "tavdebug";
    bool has_root = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help") {
            std::cout << kUsage;
            return kExitOk;
        }
        if (option != "--root" && option != "--profile" && option != "--tavdebug" &&
            option != "--resources" && option != "--trust") {
            return Usage("unknown argument " + option);
        }
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            return Usage(option + " needs a value");
        }
        const fs::path value = Absolute(arguments[++i]);
        if (value.empty()) {
            return Usage(option + ": cannot resolve " + arguments[i]);
        }
        if (option == "--root") {
            platform::SetCurrentMachineRoot(platform::MachineRoot::Under(value));
            has_root = true;
        } else if (option == "--profile") {
            options.profile = value;
        } else if (option == "--tavdebug") {
            options.tavdebug = value;
        } else if (option == "--resources") {
            options.resources = value;
        } else {
            options.trusted_certificates.push_back(value);
        }
    }
    if (options.resources.empty()) {
        const fs::path beside = options.profile.parent_path() / "Resource";
        std::error_code error;
        if (fs::is_directory(beside, error)) {
            options.resources = beside;
        }
    }
    const platform::MachineRoot& machine = platform::CurrentMachineRoot();
    if (!has_root && !machine.IsTestRoot() && ::geteuid() != 0) {
        std::cerr << "patchwell-firstrun: preparing this machine needs root (or --root DIR for another)\n";
        return kExitFailed;
    }
    std::string error;
    if (!RunFirstRun(machine, options, error)) {
        std::cerr << "patchwell-firstrun: " << error << "\n";
        return kExitFailed;
    }
    std::cout << "Prepared " << (machine.ProgramFiles() / "norvane" / "Norvane Patchwell").string() << "\n";
    return kExitOk;
}
