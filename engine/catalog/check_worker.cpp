#include "engine/catalog/check_worker.h"

#include <string>

#include "engine/common/debug_log.h"
#include "engine/common/os_language.h"
#include "engine/inventory/device_drivers.h"
#include "engine/inventory/machine_identity.h"
#include "engine/inventory/os_version.h"
#include "engine/settings/product_settings.h"

CheckProgress& ProcessCheckProgress() {
    static CheckProgress progress;
    return progress;
}

int QueryContentCatalog(CatalogSearchContext& context, const TestMode* test_mode,
                        const CatalogQueryOptions& options) {
    const TestMode& mode = test_mode != nullptr ? *test_mode : ProcessTestMode();
    // The device conditions look at the devices present now.
    RefreshMachineDevices();
    MachineInfo& machine = *context.machine;
    if (machine.os_type == kOsTypeNotSupported) {
        machine.os_version.clear();
        if (GetOSType(&machine.os_version, machine.os_type) != 1) {
            return 0;
        }
    }
    DebugTrace("Model name : %s\n", machine.model.c_str());
    DebugTrace("%s", "OSTYPE OK");
    const bool testing = mode.TestFlag() != "0";
    if ((!testing || options.readModelInTestMode) && machine.model.empty()) {
        machine.model.clear();
        machine.serial_number.clear();
        if (ReadModelAndSerial(machine.serial_number, machine.model) != 1) {
            return 0;
        }
    }
    DebugTrace("Model name : %s\n", machine.model.c_str());
    DebugTrace("Model serial : %s\n", machine.serial_number.c_str());
    DebugTrace("%s", "MODEL OK");
    int language = 0;
    GetOSLanguage(language, options.languages);
    if (options.languages == LanguageTable::kAgent && language == 0) {
        return 0;
    }
    DebugTrace("%s", "OSLANG OK");
    const char* kind = machine.os_type == kOsTypeWindowsVista ? "1" : "0";
    const std::string model = testing ? mode.ModelName() : machine.model;
    const std::string serial = testing ? mode.SerialNumber() : machine.serial_number;
    if (GetContentCatalog(context, model.c_str(), serial.c_str(), kind, machine.os_version.c_str(),
                          GetLanguageName(language, options.languages), testing) != 1) {
        return 0;
    }
    if (context.progress != nullptr) {
        context.progress->percent = 75;
    }
    DebugTrace("%s", "CONTENT OK");
    return 1;
}

int CheckForUpdatesThread(CatalogSearchContext context, const std::function<void()>& ended,
                          const TestMode* test_mode) {
    if (context.progress == nullptr) {
        context.progress = &ProcessCheckProgress();
    }
    CheckProgress& progress = *context.progress;
    progress.state = kCheckRunning;
    progress.shownPercent = 0;
    progress.percent = 25;
    DebugTrace("%s", "GETCONTENTCATALOG GO");
    if (QueryContentCatalog(context, test_mode) != 1) {
        progress.state = kCheckFailed;
    } else {
        WriteLastCheckTime();
        progress.percent = 75;
        // The list holds what the search just saved to "SearchedCatalog.xml"; the file is not read back.
        if (context.items->IsEmpty()) {
            DebugTrace("%s", "EMPTY GO");
            progress.state = kCheckNothingFound;
        } else {
            progress.percent = 100;
            progress.state = kCheckItemsFound;
        }
    }
    if (ended) {
        ended();
    }
    return 0;
}
