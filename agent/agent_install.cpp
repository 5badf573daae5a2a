/*
 * Connects the agent to the shared install session, which holds the queue, the item walk and the
 * restart flags. The constructor gives the session its callbacks for command notices, package
 * deletion and reports, and the methods forward to it. Items are queued first, BeginInstallation
 * then clears the flags, and InstallNextSerializedCommand runs one command per call for as long as
 * it returns kNextCommand.
 */
#include "agent/agent_install.h"

#include <utility>

#include "agent/agent_catalog.h"
#include "engine/common/text_conversion.h"
#include "engine/inventory/device_drivers.h"
#include "engine/settings/registry.h"

namespace agent {

int CountSerializedValues() {
    CRegistry key;
    if (key.Open(kSerializedKeyPath) == 0) {
        return 0;
    }
    key.QueryValueCount(CRegistry::CountLog::kLog);
    return static_cast<int>(key.ValueCount());
}

AgentInstaller::AgentInstaller(AgentInstallEnvironment environment) {
    report_.web_service_client = environment.web_service_client;
    report_.machine = environment.machine;
    report_.log = ServiceLog::kLog;

    InstallEnvironment session;
    session.form = RunnerForm::kAgent;
    session.item_list = environment.items;
    session.web_service_client = environment.web_service_client;
    session.machine = environment.machine;
    session.on_command = std::move(environment.on_command);
    session.delete_package_files = [](std::string_view item_id) {
        // The package of a queued item is named after its ID.
        for (const char* extension : {".zip", ".cab"}) {
            DeletePackageFiles(std::string(item_id), extension);
        }
    };
    std::function<void(const std::string&)> send = std::move(environment.send_report);
    if (!send) {
        // Captures `this` to reach `report_`, so the installer must stay at its address; the
        // deleted copy operations also rule out moving it.
        send = [this](const std::string& item_id) {
            agent::ReportInstallationResult(report_, AnsiToWide(item_id));
        };
    }
    // `send` is captured by value because the session keeps this callback after the constructor
    // returns. In test mode nothing is sent, even when `send_report` was supplied.
    session.report_completed = [real_mode = environment.real_mode, send](const std::string& item_id) {
        if (real_mode) {
            send(item_id);
        }
    };
    session_ = std::make_unique<InstallSession>(std::move(session));
}

int AgentInstaller::SetSerializedItems(UpdateItem& item, const std::vector<UpdateCommand>& commands,
                                       int count) {
    return session_->SetSerializedItems(item, commands, count);
}

UpdateItem* AgentInstaller::NextQueueCandidate() {
    return session_->NextQueueCandidate();
}

UpdateItem* AgentInstaller::GetNextSelectedItem(const UpdateItem* item) {
    return session_->GetNextSelectedItem(item);
}

void AgentInstaller::ClearWalk() {
    session_->ClearItemWalk();
}

void AgentInstaller::BeginInstallation() {
    session_->BeginInstallRun();
}

InstallNext AgentInstaller::InstallNextSerializedCommand() {
    switch (session_->RunQueueStep()) {
        case QueueStep::kNextCommand:
            return InstallNext::kNextCommand;
        case QueueStep::kRunEnds:
            return InstallNext::kFinishPass;
        case QueueStep::kStopped:
            // Falls out to the common return, which also covers a value not listed above.
            break;
    }
    return InstallNext::kChainEnds;
}

int AgentInstaller::ExecuteSerializedCommand(const SerializedFields& fields, std::u16string_view item_id) {
    return session_->ExecuteSerializedCommand(fields, item_id);
}

int AgentInstaller::QueuePosition() const {
    return static_cast<int>(session_->QueueIndex());
}

bool AgentInstaller::RestartFlag() const {
    return session_->ResetSeen();
}

bool AgentInstaller::RestartAfterRunFlag() const {
    return session_->ResetWithRest();
}

int MatchDeviceIdList(platform::DeviceDatabase& devices, platform::DeviceProperty property,
                      const platform::DeviceInfo& device, std::u16string_view id) {
    return ::MatchDeviceIdList(devices, property, device, id);
}

int ReportInstallationResult(ReportContext& context, std::u16string_view id) {
    // This changes the caller's context, and the setting remains after the call.
    context.log = ServiceLog::kLog;
    return ::ReportInstallationResult(context, id);
}

}  // namespace agent
