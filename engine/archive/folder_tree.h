#pragma once

#include <string_view>

// Creates the folder `path` and its missing parents. 0 when the folder exists afterwards, -1 when the last
// creation failed, with errno set (also when `path` names something that is not a folder).
int CreateFolderTree(std::string_view path);

// The same for a path in the encoded ANSI form (ansi_path_codec.h); 0 on success, else the system error
// number of the failed creation.
int CreateFolderTreeA(std::string_view encoded_path);
