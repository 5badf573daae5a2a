#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/download/http_fetcher.h"
#include "engine/download/package_name.h"

// Client-update packages are downloaded into the product's own "SelfUpdate" folder: a folder of the
// account the engine runs as, mode 0700, so no other user can plant or swap a file in it.
std::filesystem::path SelfUpdateFolder();

// Creates SelfUpdateFolder() when missing and makes it 0700. False (logged) when the place is taken by
// something other than a folder of this account, such as a symbolic link.
bool PrepareSelfUpdateFolder();

// The package name of a client-update URL: its last path segment, without query or fragment, split at
// its last '.'. None when that name is empty, "." or "..", or holds a separator or a control character.
std::optional<PackageName> UpdatePackageNameFromUrl(std::string_view url);

// Downloads `url` into SelfUpdateFolder(), continuing a partial file and reusing a complete one. 1 with
// the folder, the name, the extension and the file's size when the file is complete; 0 on any failure
// (each logged as "[DownloadToUpdateFile] ..."); a partial file stays for the next attempt.
int DownloadToUpdateFile(const std::string& url, std::string& folder, std::string& name,
                         std::string& extension, std::uint64_t& size, const FetchOptions& fetch = {});
