#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/archive/unpack_options.h"
#include "engine/catalog/file_version.h"
#include "engine/download/http_fetcher.h"
#include "engine/selfupdate/self_update_entry.h"
#include "engine/selfupdate/self_update_setup.h"
#include "engine/service/web_service_client.h"

// The client's start-up self-update: when no download or installation is busy, ask the service for the
// client updates, and when one holds the installed client's version, record "Self Update", download its
// package into SelfUpdateFolder(), unpack it into the folder of its name and start its setup command
// there without waiting.

enum class SelfUpdateOutcome {
    kBusy,            // "Update Progress" says a download or an installation is under way
    kQueryFailed,     // unsupported OS or the service call failed
    kNoEntry,         // no entry holds the installed version (or it cannot be read)
    kDownloadFailed,  // the partial file stays for the next attempt
    kUnpackFailed,    // the package and its folder were deleted
    kStartFailed,     // refused or could not be started
    kStarted,
};

struct SelfUpdateOptions {
    FetchOptions fetch;
    UnpackOptions unpack;
};

struct SelfUpdateRun {
    SelfUpdateOutcome outcome = SelfUpdateOutcome::kQueryFailed;
    std::optional<FileVersion> installed;  // the installed client's version, when readable
    std::optional<SelfUpdateEntry> entry;  // the entry found
    std::filesystem::path package_file;    // the downloaded package
    StartedSetup setup;                    // what was started
};

// Runs the step with `client`; `entries` keeps the service's list afterwards.
SelfUpdateRun RunClientSelfUpdate(CWebServiceClient* client, SelfUpdateEntryList& entries,
                                  const SelfUpdateOptions& options = {});

// The steps after an entry was found, shared with the agent: download the entry's package into
// SelfUpdateFolder(), unpack it afresh into the folder of its name (a package that does not unpack is
// deleted with its folder) and start its setup there without waiting. Fills `run` (package_file, setup,
// outcome) and returns its outcome: kDownloadFailed, kUnpackFailed, kStartFailed or kStarted.
SelfUpdateOutcome StartSelfUpdate(const SelfUpdateEntry& entry, const SelfUpdateOptions& options,
                                  SelfUpdateRun& run);
