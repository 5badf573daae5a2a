#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/item_list.h"
#include "engine/install/install_report.h"
#include "engine/install/install_session.h"
#include "engine/inventory/machine_info.h"
#include "platform/device_database.h"

class CWebServiceClient;

// The agent's side of the install queue: queueing the downloaded items and running the queue one
// command per step of the installation pass.
namespace agent {

// The number of values under the "Serialized" key (logged); 0 when the key cannot be opened.
int CountSerializedValues();

// What the runner works with; not owned.
struct AgentInstallEnvironment {
    MXSortedPtrList* items = nullptr;
    CWebServiceClient* web_service_client = nullptr;
    MachineInfo* machine = nullptr;
    // Real mode reports every finished item to the service; test mode reports none.
    bool real_mode = false;
    // Sends one report; empty: ReportInstallationResult with the service client.
    std::function<void(const std::string& item_id)> send_report;
    // Told of every command before it runs.
    std::function<void(const QueuedCommandEvent& event)> on_command;
};

// Where the installation pass goes after one step.
enum class InstallNext {
    kNextCommand,  // pass 6, state 2
    kFinishPass,   // pass 9
    kChainEnds,    // the key or the value cannot be read: the chain ends here
};

// The queue of one agent run: the item walk, the value-name counter, the queue position and the
// restart flags.
class AgentInstaller {
public:
    explicit AgentInstaller(AgentInstallEnvironment environment);
    AgentInstaller(const AgentInstaller&) = delete;
    AgentInstaller& operator=(const AgentInstaller&) = delete;

    // Queues the item's commands under the next "%03d_<ID>" value: 1 when every command was queued.
    int SetSerializedItems(UpdateItem& item, const std::vector<UpdateCommand>& commands, int count);
    // The next downloaded item of the walk, marked visited; null at its end.
    UpdateItem* NextQueueCandidate();
    // The first downloaded item after `item`, marked visited; null when none or `item` is not listed.
    UpdateItem* GetNextSelectedItem(const UpdateItem* item);
    // Starts the walk again at the head of the list.
    void ClearWalk();

    // The installation pass's start: the restart flags cleared.
    void BeginInstallation();
    // Runs one queued command.
    InstallNext InstallNextSerializedCommand();
    int ExecuteSerializedCommand(const SerializedFields& fields, std::u16string_view item_id);

    int QueuePosition() const;
    bool RestartFlag() const;
    bool RestartAfterRunFlag() const;

private:
    ReportContext report_;
    std::unique_ptr<InstallSession> session_;
};

// 1 when one of the device's ids equals `id`, letter case ignored; 0 when none does or the property
// cannot be read.
int MatchDeviceIdList(platform::DeviceDatabase& devices, platform::DeviceProperty property,
                      const platform::DeviceInfo& device, std::u16string_view id);

// Reports the installation of `id` to the service, with the agent's log lines: the service's result,
// or 0 when the machine data cannot be gathered or the call fails.
int ReportInstallationResult(ReportContext& context, std::u16string_view id);

}  // namespace agent
