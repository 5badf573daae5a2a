#include "engine/archive/folder_tree.h"

#include <cerrno>
#include <string>

#include "engine/archive/ansi_path_codec.h"
#include "engine/common/text_conversion.h"
#include "platform/file_modes.h"

int CreateFolderTree(std::string_view path) {
    const int error = platform::CreateFolderPath(std::string(path));
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int CreateFolderTreeA(std::string_view encoded_path) {
    return platform::CreateFolderPath(WideToAnsi(DecodeAnsiPath(encoded_path)));
}
