#include "engine/archive/folder_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "engine/archive/ansi_path_codec.h"
#include "engine/common/text_conversion.h"
#include "platform/file_modes.h"

namespace {

// 0 or the error number of the creation that failed.
int CreateFolderLevels(std::string path) {
    if (path.empty()) {
        return ENOENT;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    const std::size_t cut = path.rfind('/');
    if (cut != std::string::npos && cut > 0) {
        if (const int parent = CreateFolderLevels(path.substr(0, cut)); parent != 0) {
            return parent;
        }
    }
    return platform::MakeFolderAt(AT_FDCWD, path.c_str());
}

}  // namespace

int CreateFolderTree(std::string_view path) {
    const int error = CreateFolderLevels(std::string(path));
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int CreateFolderTreeA(std::string_view encoded_path) {
    return CreateFolderLevels(WideToAnsi(DecodeAnsiPath(encoded_path)));
}
