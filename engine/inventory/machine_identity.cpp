#include "engine/inventory/machine_identity.h"

#include "engine/inventory/win32_data.h"

namespace {

// Reads one string property of the first object of `query` into `out` when it is a single value.
bool ReadFirstString(CWin32Data& data, const char* query, const char* property, std::string& out) {
    if (data.Query("WQL", query) != 0 || data.Next() != 0) {
        return false;
    }
    std::string value;
    int count = 1;
    if (data.GetStringProperty(property, value, count) != 0) {
        return false;
    }
    if (count == 1) {
        out = value;
    }
    return true;
}

}  // namespace

int ReadModelAndSerial(std::string& serial, std::string& model) {
    CWin32Data data;
    if (data.Connect("ROOT\\CIMV2") != 0) {
        return 0;
    }
    if (!ReadFirstString(data, "Select * from Win32_ComputerSystem", "Model", model)) {
        return 0;
    }
    if (!ReadFirstString(data, "Select * from Win32_BIOS", "SerialNumber", serial)) {
        return 0;
    }
    return 1;
}
