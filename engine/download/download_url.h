#pragma once

#include <functional>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/download/http_fetcher.h"
#include "engine/download/package_name.h"

// Downloading a package by its URL into a folder, resuming what an earlier attempt left there.
struct PackageDownload {
    FetchOptions fetch;
    // When not empty, each failure writes one line "<logName> <step> failed.. ERR(<reason>)", the
    // agent's form: "[DownloadUrlToFile]", "[DownloadToUpdateFile]".
    std::string logName;
    // When set, told why a download failed, in words for the user.
    std::function<void(const std::string& reason)> onFailure;
};

// Downloads `url` into "<folder>/<name><extension>". 1 with the name parts and the file's size when
// the file is complete; 0 on any failure and when stopped (the partial file stays).
int DownloadUrlIntoFolder(const std::string& url, const std::filesystem::path& folder, PackageName& package,
                          std::uint64_t& size, const PackageDownload& download = {});

// The engine's form: into the Downloads folder, the URL and the name parts in UTF-16.
int DownloadUrlToFile(std::u16string_view url, std::u16string& name, std::u16string& extension,
                      std::uint64_t& size, const PackageDownload& download = {});
