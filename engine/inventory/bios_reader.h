#pragma once

#include <filesystem>
#include <string>

#include "engine/inventory/redirected_process.h"

struct BiosReaderSettings {
    // The program that starts the debugger; empty: the product folder's "TAVDebug.bat".
    std::filesystem::path program;
    RedirectWaits waits;
};

// The BIOS version (4 characters) from the F000 segment: 1 when the dialogue ran (`out` is empty when the
// version was not found, unchanged when its part is missing), 0 when the debugger does not start.
int ReadBiosVersion(std::string& out, const BiosReaderSettings& settings = {});

// The BIOS part code (3 characters): results as for ReadBiosVersion.
int ReadBiosPartCode(std::string& out, const BiosReaderSettings& settings = {});
