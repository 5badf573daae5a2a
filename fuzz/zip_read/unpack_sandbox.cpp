/*
 * Gives each fuzz input its own "case" folder and checks afterwards that unpacking stayed inside
 * it. The constructor writes the input file, the fuzz target unpacks, and the destructor inspects
 * the folders from the root inwards before clearing up. The root lasts for the whole process, so
 * inputs must run one after another.
 */
#include "unpack_sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// One folder for the whole run, removed at its end; each input gets "case" inside it.
class RunFolder {
public:
    RunFolder() {
        std::string pattern = (fs::temp_directory_path() / "unpack-fuzz-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    ~RunFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& RunRoot() {
    static const RunFolder folder;
    return folder.Path();
}

[[noreturn]] void Escaped(const fs::path& path) {
    std::fprintf(stderr, "unpacked outside its folder: %s\n", path.c_str());
    std::abort();
}

}  // namespace

UnpackSandbox::UnpackSandbox(const std::uint8_t* data, std::size_t size, const char* extension)
    : root_(RunRoot()),
      folder_(root_ / "case"),
      input_(folder_ / (std::string("input") + extension)),
      out_(folder_ / "out") {
    fs::create_directories(folder_);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is unpacked.
    std::ofstream(input_, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

UnpackSandbox::~UnpackSandbox() {
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
        if (entry.path() != folder_) {
            Escaped(entry.path());
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
        if (entry.path() != input_ && entry.path() != out_) {
            Escaped(entry.path());
        }
    }
    std::error_code error;
    if (fs::exists(out_)) {
        for (auto it = fs::recursive_directory_iterator(out_); it != fs::recursive_directory_iterator();
             ++it) {
            // The link test comes first because is_regular_file and is_directory follow links.
            if (it->is_symlink() || (!it->is_regular_file() && !it->is_directory())) {
                Escaped(it->path());
            }
            if (it->is_directory()) {
                // Done before the iterator steps into the folder, which an archive may have made
                // unreadable.
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
            }
        }
    }
    fs::remove_all(folder_, error);
}
