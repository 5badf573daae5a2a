#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dmi.h"

// One class of the namespace and the DMI attributes behind its properties.
struct Win32DataClass;

// The management-data wrapper: the namespace "ROOT\CIMV2" with the classes Win32_ComputerSystem
// (Model, Manufacturer) and Win32_BIOS (SerialNumber, Manufacturer, SMBIOSBIOSVersion), each with one
// object, served from the machine's DMI attributes. Results: 0 success, negative failure codes.
class CWin32Data {
public:
    CWin32Data();
    explicit CWin32Data(platform::DmiTable table);
    virtual ~CWin32Data();
    CWin32Data(const CWin32Data&) = delete;
    CWin32Data& operator=(const CWin32Data&) = delete;

    // Releases everything first. -3 when the machine has no DMI tables, -4 for any other namespace.
    int Connect(std::string_view name_space);
    // "Select * from <class>" in "WQL"; -1 on failure (not connected, other language, unknown class).
    int Query(std::string_view language, std::string_view query);
    // Fetches the next object: -1 without a query, -2 when there is none.
    int Next();

    // A property of the current object: -1 without one, -2 when it cannot be read, -3 when its value is
    // null, -4 when it is not of the asked kind. A single value sets `count` to 1.
    virtual int GetStringProperty(std::string_view name, std::string& out, int& count);
    virtual int GetNumberProperty(std::string_view name, uint32_t& out, int& count);

    void Release();

    int FetchedCount() const { return fetched_count_; }

private:
    int ReadProperty(std::string_view name, bool want_string, platform::DmiAttribute& attribute);

    platform::DmiTable table_;
    bool connected_ = false;
    const Win32DataClass* enumerator_ = nullptr;
    int enumerator_position_ = 0;
    const Win32DataClass* current_object_ = nullptr;
    int fetched_count_ = 0;
};
