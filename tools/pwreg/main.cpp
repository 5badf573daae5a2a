// pwreg: imports, exports and edits the machine's emulated registry.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine_root.h"
#include "platform/reg_text.h"
#include "platform/registry_store.h"

namespace {

using platform::RegistryStore;
namespace win32_error = platform::win32_error;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: pwreg [--root DIR] COMMAND ...\n"
    "\n"
    "  import FILE                             apply a .reg text (all of it or nothing)\n"
    "  export [KEY]                            write KEY (default: all) as .reg text to stdout\n"
    "  get KEY NAME                            print a value's data in the .reg form\n"
    "  set KEY NAME dword|sz|multi_sz VALUE... set a value, creating the key when missing\n"
    "  delete KEY [NAME]                       delete a value, or the key with everything below it\n"
    "  --help                                  show this text\n"
    "\n"
    "KEY is HKEY_LOCAL_MACHINE\\PATH, HKLM\\PATH or PATH. A dword VALUE is decimal or 0x-hex; multi_sz\n"
    "stores each VALUE with its terminator. --root DIR works on the machine under DIR (DIR/registry.db);\n"
    "without it, on the machine of PATCHWELL_ROOT or the production one.\n"
    "Exit status: 0 done, 1 failed, 2 bad usage or malformed file.\n";

int Usage(const std::string& message) {
    std::cerr << "pwreg: " << message << "\n" << kUsage;
    return kExitUsage;
}

// Turns a registry status into a readable message and the exit status, so callers can return its
// result directly.
int Failed(const std::string& what, long status) {
    std::cerr << "pwreg: " << what << ": " << platform::RegistryStatusText(status) << "\n";
    return kExitFailed;
}

int WriteOut(const std::string& text) {
    // The flush forces the text out now. Without it, a full disk or a closed pipe could go
    // unnoticed until after the exit status had been chosen.
    std::cout << text << std::flush;
    if (!std::cout) {
        std::cerr << "pwreg: cannot write the output\n";
        return kExitFailed;
    }
    return kExitOk;
}

// Reads an unsigned number digit by digit, multiplying by the base each time: "0x1F" gives 1, then
// 1 * 16 + 15 = 31. A leading zero doesn't mean octal, so "010" is ten. Signs, blanks and other
// characters yield nullopt.
std::optional<uint32_t> ParseDword(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // Refuses a bare "0x" and limits the digits left after the prefix to ten, the length of
    // 4294967295. Ten hex digits stay below 2^40, so the 64-bit sum can't overflow before the
    // range check.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    // Still needed after the length check: 4294967296 has ten digits and 0x100000000 has nine, yet
    // both are too large for 32 bits.
    if (value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// The data of `set`, or an error text.
std::optional<std::vector<uint8_t>> BuildData(std::string_view type_name,
                                              const std::vector<std::string>& values, uint32_t& type,
                                              std::string& error) {
    if (type_name == "dword") {
        type = platform::REG_DWORD;
        // A wrong number of values and a malformed number both end as nullopt and share one error
        // text.
        const auto value = values.size() == 1 ? ParseDword(values[0]) : std::nullopt;
        if (!value) {
            error = "dword takes one decimal or 0x-hex number below 2^32";
            return std::nullopt;
        }
        // A dword is stored with its lowest byte first, whatever the byte order of the host: 258,
        // or 0x102, becomes 02 01 00 00.
        return std::vector<uint8_t>{static_cast<uint8_t>(*value), static_cast<uint8_t>(*value >> 8),
                                    static_cast<uint8_t>(*value >> 16), static_cast<uint8_t>(*value >> 24)};
    }
    if (type_name != "sz" && type_name != "multi_sz") {
        error = "the type must be dword, sz or multi_sz";
        return std::nullopt;
    }
    type = type_name == "sz" ? platform::REG_SZ : platform::REG_MULTI_SZ;
    // More than one word for sz is refused rather than joined, so a text with blanks has to arrive
    // as one quoted argument.
    if (type == platform::REG_SZ && values.size() != 1) {
        error = "sz takes one VALUE";
        return std::nullopt;
    }
    std::vector<uint8_t> data;
    for (const std::string& value : values) {
        std::u16string units;
        // A NUL character inside a VALUE would look like the end of the string to whoever reads
        // the data back, so it is refused together with broken UTF-8.
        if (!platform::Utf8ToUtf16(value, units) || units.find(u'\0') != std::u16string::npos) {
            error = "a VALUE is not valid UTF-8 text";
            return std::nullopt;
        }
        // The encoded values are laid end to end in the order of the arguments; sz is simply the
        // case with one value.
        const std::vector<uint8_t> encoded = platform::EncodeRegistryString(units);
        data.insert(data.end(), encoded.begin(), encoded.end());
    }
    return data;
}

// A null result means the store did not open, and `status` then holds the reason for Failed.
std::unique_ptr<RegistryStore> OpenStore(const platform::MachineRoot& machine, long& status) {
    return RegistryStore::Open(machine.RegistryDatabase(), status);
}

int Import(const platform::MachineRoot& machine, const std::string& file) {
    // Binary mode hands the bytes to the parser unchanged, with no translation of line ends.
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        std::cerr << "pwreg: cannot open " << file << ": " << std::strerror(errno) << "\n";
        return kExitFailed;
    }
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (input.bad()) {
        std::cerr << "pwreg: cannot read " << file << "\n";
        return kExitFailed;
    }
    // The whole text is parsed before the store is opened, so a malformed file can't touch the
    // registry. An error_line of 0 means that the text parsed; any other value goes into the
    // message as FILE:LINE.
    const platform::RegTextParse parsed = platform::ParseRegText(text);
    if (parsed.error_line != 0) {
        std::cerr << "pwreg: " << file << ":" << parsed.error_line << ": " << parsed.error << "\n";
        return kExitUsage;
    }
    long status = win32_error::kSuccess;
    auto store = OpenStore(machine, status);
    if (!store) {
        return Failed(machine.RegistryDatabase().string(), status);
    }
    // ApplyRegText receives this by reference, and the message below uses it to point into the
    // file.
    int line = 0;
    status = platform::ApplyRegText(*store, parsed.changes, line);
    if (status != win32_error::kSuccess) {
        return Failed(file + ":" + std::to_string(line) + ": nothing imported", status);
    }
    return kExitOk;
}

// Works in three stages: check the form of the arguments, build the data for `set`, then open the
// store and act. Mistakes in usage therefore return before the database is opened. `args` must not
// be empty, since args[0] is read at once; it is the command, args[1] the KEY and args[2] the
// NAME.
int Run(const platform::MachineRoot& machine, const std::vector<std::string>& args) {
    const std::string& command = args[0];
    // Fills `path` from the KEY argument and is false when KEY is absent or invalid. The checks
    // below call it for this side effect too, so the commands that take a KEY find `path` ready
    // afterwards.
    const auto key_argument = [&](std::string& path) {
        return args.size() > 1 && platform::ParseKeyArgument(args[1], path);
    };
    std::string path;
    if (command == "import") {
        return args.size() == 2 ? Import(machine, args[1]) : Usage("import takes one FILE");
    }
    if (command == "export") {
        // Without a KEY, `path` stays empty, and that is what ExportRegText gets for a full
        // export.
        if (args.size() > 2 || (args.size() == 2 && !key_argument(path))) {
            return Usage("export takes at most one valid KEY");
        }
    } else if (command == "get" || command == "delete") {
        // `get` needs both KEY and NAME, while `delete` can do without NAME; the number of
        // arguments later decides what it deletes.
        const bool fits = command == "get" ? args.size() == 3 : args.size() == 2 || args.size() == 3;
        if (!fits || !key_argument(path)) {
            return Usage(command + (command == "get" ? " takes KEY NAME" : " takes KEY [NAME]"));
        }
    } else if (command == "set") {
        // At least four arguments guarantee that args[3], the type, exists and that begin() + 4
        // below is a valid position, possibly the end.
        if (args.size() < 4 || !key_argument(path)) {
            return Usage("set takes KEY NAME TYPE VALUE...");
        }
    } else {
        return Usage("unknown command " + command);
    }

    uint32_t type = platform::REG_NONE;
    std::vector<uint8_t> data;
    // Done before the store is opened, so a bad type or VALUE is answered as a usage mistake.
    if (command == "set") {
        std::string error;
        const auto built =
            BuildData(args[3], std::vector<std::string>(args.begin() + 4, args.end()), type, error);
        if (!built) {
            return Usage(error);
        }
        data = *built;
    }

    long status = win32_error::kSuccess;
    auto store = OpenStore(machine, status);
    if (!store) {
        return Failed(machine.RegistryDatabase().string(), status);
    }
    RegistryStore::KeyId key = 0;
    if (command == "export") {
        std::string text;
        // The export is collected in memory first, so a failure prints a message and no partial
        // text.
        status = platform::ExportRegText(*store, path, text);
        return status == win32_error::kSuccess ? WriteOut(text)
                                               : Failed(args.size() == 2 ? args[1] : "export", status);
    }
    if (command == "get") {
        platform::RegistryValue value;
        status = store->OpenKey(RegistryStore::kLocalMachine, path, key);
        // `key` is meaningful only after OpenKey succeeded. If it fails, its status is kept and
        // reported in place of a query result.
        if (status == win32_error::kSuccess) {
            status = store->QueryValue(key, args[2], value);
        }
        return status == win32_error::kSuccess
                   ? WriteOut(platform::FormatRegData(value.type, value.data) + "\n")
                   : Failed(args[1] + " " + args[2], status);
    }
    if (command == "set") {
        // Creating the key and setting the value run inside one write transaction, and the lambda
        // returns the first failing status to Transact. Split into two calls, a failed SetValue
        // could leave a newly created key behind.
        status = store->Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
            const long created = store->CreateKey(RegistryStore::kLocalMachine, path, key);
            return created == win32_error::kSuccess ? store->SetValue(key, args[2], type, data) : created;
        });
        return status == win32_error::kSuccess ? kExitOk : Failed(args[1] + " " + args[2], status);
    }
    // Only `delete` gets this far. With KEY alone the whole tree below it goes; with a NAME as
    // well, the key stays and just that value is deleted.
    if (args.size() == 2) {
        status = store->DeleteTree(RegistryStore::kLocalMachine, path);
        return status == win32_error::kSuccess ? kExitOk : Failed(args[1], status);
    }
    status = store->OpenKey(RegistryStore::kLocalMachine, path, key);
    if (status == win32_error::kSuccess) {
        status = store->DeleteValue(key, args[2]);
    }
    return status == win32_error::kSuccess ? kExitOk : Failed(args[1] + " " + args[2], status);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return kExitOk;
    }
    std::optional<platform::MachineRoot> root;
    if (!args.empty() && args[0] == "--root") {
        if (args.size() < 2 || args[1].empty()) {
            return Usage("--root takes a folder");
        }
        root = platform::MachineRoot::Under(args[1]);
        // Removes --root and its folder, so that args[0] is the command, as Run expects.
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        return Usage("no command given");
    }
    // The current machine root is asked for only when no --root was given.
    return Run(root ? *root : platform::CurrentMachineRoot(), args);
}
