#include "client/app/start_up.h"

#include "engine/common/debug_log.h"
#include "engine/common/product_locks.h"
#include "engine/selfupdate/self_update_list.h"
#include "engine/selfupdate/self_update_version.h"
#include "engine/settings/product_settings.h"

namespace client {

std::optional<std::string> AdministratorRefusal(bool is_root, bool test_root) {
    if (is_root || test_root) {
        return std::nullopt;
    }
    return "TavClientApp: needs administrator rights; start it from the desktop menu or with pkexec";
}

ClientLock TakeClientLock(platform::InstanceLock& lock, std::string& line) {
    switch (lock.Acquire(ClientLockFile())) {
        case platform::InstanceLock::Result::kAcquired:
            return ClientLock::kTaken;
        case platform::InstanceLock::Result::kAlreadyRunning:
            return ClientLock::kSecondClient;
        case platform::InstanceLock::Result::kRefused:
        case platform::InstanceLock::Result::kUnavailable:
            break;
    }
    line = "TavClientApp: cannot take the single-instance lock: " + lock.Failure();
    return ClientLock::kUnusable;
}

std::string CheckedClientEndpoint(const ServiceSettings& settings) {
    std::string endpoint = ClientEndpoint(settings);
    if (endpoint.size() > kMaxEndpointLength) {
        DebugLog("[sfBP_Start] endpoint refused: %zu bytes, at most %zu", endpoint.size(),
                 kMaxEndpointLength);
        return {};
    }
    return endpoint;
}

bool RunStartupSelfUpdate(CWebServiceClient* client, SelfUpdateEntryList& entries, const NoticeShower& notice,
                          const SelfUpdateOptions& options) {
    const uint32_t progress = ReadUpdateProgress();
    if (progress == kUpdateProgressDownloading || progress == kUpdateProgressInstalling) {
        notice(u"STR_UPDATE_MSG54", u"STR_UPDATE_MSG54_TITLE");
        return true;
    }
    if (client == nullptr) {
        return false;
    }
    int os_type = 0;
    std::string os_version;
    if (QueryClientVersionList(client, entries, os_type, os_version) != 1) {
        return false;
    }
    FileVersion own;
    if (GetTAVMainProgramVersion(own.major, own.minor, own.build, own.revision) != 1) {
        return false;
    }
    const SelfUpdateEntry* entry = FindSelfUpdateEntry(entries, own);
    if (entry == nullptr) {
        return false;
    }
    notice(u"STR_UPDATE_MSG53", u"STR_UPDATE_MSG53_TITLE");
    WriteSelfUpdateFlag();
    DebugLog("%s", "[sfBP_Start] Update(TAV2.0)를 실행합니다.");
    SelfUpdateRun run;
    StartSelfUpdate(*entry, options, run);
    return true;
}

}  // namespace client
