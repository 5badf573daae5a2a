/*
 * Carries out one self-update of the client. RunClientSelfUpdate checks that no other update is
 * under way, queries the version list and picks the entry for the installed version;
 * StartSelfUpdate downloads that entry's package, unpacks it and runs its command. A failed step
 * ends the run, and the outcome in SelfUpdateRun names it.
 */
#include "engine/selfupdate/self_update.h"

#include "engine/archive/package_unpack.h"
#include "engine/common/debug_log.h"
#include "engine/selfupdate/self_update_download.h"
#include "engine/selfupdate/self_update_list.h"
#include "engine/selfupdate/self_update_version.h"
#include "engine/settings/product_settings.h"

namespace {

// The values of "Update Progress" during which the client leaves itself alone.
constexpr uint32_t kAgentDownloading = 1;
constexpr uint32_t kInstallationBusy = 2;

SelfUpdateRun Ended(SelfUpdateRun run, SelfUpdateOutcome outcome) {
    run.outcome = outcome;
    return run;
}

}  // namespace

SelfUpdateRun RunClientSelfUpdate(CWebServiceClient* client, SelfUpdateEntryList& entries,
                                  const SelfUpdateOptions& options) {
    SelfUpdateRun run;
    FileVersion own;
    // An unreadable version does not stop the run: the list is still queried into `entries`, but
    // the lookup is skipped and the run ends as kNoEntry.
    if (GetTAVMainProgramVersion(own.major, own.minor, own.build, own.revision) == 1) {
        run.installed = own;
    }
    const uint32_t progress = ReadUpdateProgress();
    if (progress == kAgentDownloading || progress == kInstallationBusy) {
        return Ended(std::move(run), SelfUpdateOutcome::kBusy);
    }
    int os_type = 0;
    std::string os_version;
    if (QueryClientVersionList(client, entries, os_type, os_version) != 1) {
        return Ended(std::move(run), SelfUpdateOutcome::kQueryFailed);
    }
    const SelfUpdateEntry* entry = run.installed ? FindSelfUpdateEntry(entries, own) : nullptr;
    if (entry == nullptr) {
        return Ended(std::move(run), SelfUpdateOutcome::kNoEntry);
    }
    run.entry = *entry;
    // Written before the download, so a later failure does not prevent it.
    WriteSelfUpdateFlag();
    DebugLog("%s", "[sfBP_Start] Update(TAV2.0)를 실행합니다.");

    // The returned outcome can be dropped because StartSelfUpdate also stores it in `run`.
    StartSelfUpdate(*run.entry, options, run);
    return run;
}

SelfUpdateOutcome StartSelfUpdate(const SelfUpdateEntry& entry, const SelfUpdateOptions& options,
                                  SelfUpdateRun& run) {
    std::string folder;
    std::string name;
    std::string extension;
    std::uint64_t size = 0;
    if (DownloadToUpdateFile(entry.DOWNLOADURL, folder, name, extension, size, options.fetch) != 1) {
        return run.outcome = SelfUpdateOutcome::kDownloadFailed;
    }
    // No dot is added, so the extension has to bring its own: "setup" and ".zip" give the file
    // "setup.zip" beside the folder "setup".
    run.package_file = std::filesystem::path(folder) / (name + extension);
    const std::filesystem::path package_folder = std::filesystem::path(folder) / name;
    // Only what this package holds may be found in its folder.
    std::error_code error;
    // A folder that does not exist is no error, so a first run passes; one that cannot be removed
    // ends the run before unpacking.
    std::filesystem::remove_all(package_folder, error);
    if (error || UnpackPackageIn(folder, name, extension, options.unpack) != 1) {
        DebugLog("%s", "[sfBP_Start] Update(TAV2.0)가 실패했습니다. 프로그램을 종료합니다.");
        // A package that does not unpack is never reused.
        std::filesystem::remove_all(package_folder, error);
        std::filesystem::remove(run.package_file, error);
        return run.outcome = SelfUpdateOutcome::kUnpackFailed;
    }
    // If the command does not start, the package and its unpacked folder stay on disk, unlike
    // after a failed unpack.
    if (ExecuteCommand(package_folder, entry.CMDLINE, &run.setup) != 1) {
        const std::string command = package_folder.string() + "\\" + entry.CMDLINE;
        DebugLog("Fail to ExecuteCommand: path(%s) cmd(%s)", command.c_str(), entry.CMDLINE.c_str());
        return run.outcome = SelfUpdateOutcome::kStartFailed;
    }
    return run.outcome = SelfUpdateOutcome::kStarted;
}
