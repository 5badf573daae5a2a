#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/catalog/check_worker.h"
#include "engine/catalog/update_conditions.h"
#include "engine/common/test_mode.h"
#include "engine/service/service_endpoint.h"
#include "engine/service/web_service_client.h"
#include "platform/shown_text.h"
#include "text_table.h"

namespace {

// Pairs a heading with a pointer to the string member it shows, so PrintTable needs no code per
// column: another text column is one more entry in kColumns.
struct Column {
    const char* title;
    std::string UpdateItem::*text;
};

constexpr Column kColumns[] = {
    {"ID", &UpdateItem::id},
    {"NAME", &UpdateItem::name},
    {"VERSION", &UpdateItem::version},
    {"KIND", &UpdateItem::kind},
};

constexpr size_t kColumnCount = std::size(kColumns);

// The table of the items: every cell shown once.
void PrintTable(const MXSortedPtrList& items, std::ostream& out) {
    std::vector<std::array<std::string, kColumnCount>> rows;
    rows.reserve(static_cast<size_t>(items.Count()) + 1);
    rows.emplace_back();
    for (size_t i = 0; i < kColumnCount; ++i) {
        rows.back()[i] = kColumns[i].title;
    }
    for (const UpdateItem& item : items) {
        rows.emplace_back();
        for (size_t i = 0; i < kColumnCount; ++i) {
            rows.back()[i] = platform::ShownText(item.*kColumns[i].text);
        }
    }
    PrintTextTable(rows, out);
}

}  // namespace

int RunCheckCommand(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        std::cerr << "patchwell: check takes no arguments\n";
        return kExitUsage;
    }
    const ServiceSettings settings = ReadServiceSettings();
    const std::string endpoint = ClientEndpoint(settings);
    CWebServiceClient client(endpoint.c_str(), settings.options);
    MXSortedPtrList items(CompareUpdateItems);
    MachineInfo machine;
    RealMachineProbe probe;
    CheckProgress progress;
    TestMode test_mode;
    test_mode.SetTestFlag(test_mode.ReadTestModeFile() == 1);

    CatalogSearchContext context;
    context.client = &client;
    context.items = &items;
    context.machine = &machine;
    context.probe = &probe;
    context.progress = &progress;
    DocumentSaveFailure save_failure;
    context.save_failure = &save_failure;
    CheckForUpdatesThread(context, nullptr, &test_mode);

    if (progress.state == kCheckFailed) {
        const std::string fault = GetSoapFaultText(&client);
        std::cerr << "patchwell: the check failed: ";
        if (!save_failure.path.empty()) {
            std::cerr << "cannot save " << save_failure.path.string()
                      << (save_failure.error != 0 ? ": " + std::string(std::strerror(save_failure.error))
                                                  : "")
                      << "\n";
        } else if (!fault.empty()) {
            std::cerr << "the update service at " << endpoint << " did not answer ("
                      << platform::ShownText(fault) << ")\n";
        } else if (machine.os_type == kOsTypeNotSupported) {
            std::cerr << "the operating system of this machine is not supported or cannot be read\n";
        } else {
            std::cerr << "the model and serial number of this machine cannot be read\n";
        }
        return kExitFailed;
    }
    std::cout << "Service: " << endpoint << "\n";
    std::cout << "Machine: " << platform::ShownText(machine.model) << " ("
              << platform::ShownText(machine.serial_number) << "), OS " << machine.os_version << "\n";
    if (items.IsEmpty()) {
        std::cout << "No updates apply to this machine.\n";
        return kExitOk;
    }
    std::cout << items.Count() << (items.Count() == 1 ? " update applies" : " updates apply")
              << " to this machine:\n";
    PrintTable(items, std::cout);
    return kExitOk;
}
