#pragma once
// The client's start-up steps before its window shows: administrator rights, the single-instance lock,
// the web-service endpoint and the start-up self-update.

#include <functional>
#include <optional>
#include <string>

#include "engine/selfupdate/self_update.h"
#include "engine/service/service_endpoint.h"
#include "platform/instance_lock.h"

class CWebServiceClient;

namespace client {

// The one line a client started without administrator rights prints; none when it may run (root, or a
// machine under a test root).
std::optional<std::string> AdministratorRefusal(bool is_root, bool test_root);

enum class ClientLock {
    kTaken,
    kSecondClient,  // another client runs: end silently
    kUnusable,      // the lock cannot be taken: end with the line given
};

// Takes the client's instance lock into `lock`; `line` says why for kUnusable.
ClientLock TakeClientLock(platform::InstanceLock& lock, std::string& line);

// The client's endpoint for `settings`; empty, with a log line, when it is longer than the client may
// hold (it is never cut).
std::string CheckedClientEndpoint(const ServiceSettings& settings);

// Shows a notice with the texts of two keys (message, title).
using NoticeShower = std::function<void(const char16_t* message_key, const char16_t* title_key)>;

// The start-up self-update: the busy notice while a download or an installation is under way, else the
// client-update query and, when an update applies, its notice, the flag, the download, the unpack and
// the setup start. True when the client must end now.
bool RunStartupSelfUpdate(CWebServiceClient* client, SelfUpdateEntryList& entries, const NoticeShower& notice,
                          const SelfUpdateOptions& options = {});

}  // namespace client
