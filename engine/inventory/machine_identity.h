#pragma once

#include <string>

// The model (Win32_ComputerSystem.Model) and serial number (Win32_BIOS.SerialNumber): 1, or 0 when the
// management data cannot be connected, queried or read. An output whose property is not a single string
// is left as it was.
int ReadModelAndSerial(std::string& serial, std::string& model);
