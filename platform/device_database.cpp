#include "platform/device_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "platform/device_database_inf.h"
#include "platform/file_modes.h"
#include "platform/reg_text.h"

namespace platform {

namespace {

// Upper bound for an INF read into memory; a larger file is treated like an unreadable one.
constexpr std::uintmax_t kMaxInfBytes = 4 * 1024 * 1024;

char16_t UpperAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Folds just the letters a to z, so other characters must match exactly and the result does not
// depend on the locale.
bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// A REG_SZ value as UTF-8, up to its first NUL.
long ReadText(RegistryStore& store, RegistryStore::KeyId key, std::string_view name, std::string& text) {
    RegistryValue value;
    if (const long status = store.QueryValue(key, name, value); status != win32_error::kSuccess) {
        return status;
    }
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
        return win32_error::kInvalidData;
    }
    std::u16string units = DecodeRegistryUnits(value.data);
    // Without a NUL, find returns npos and substr keeps the whole text.
    units = units.substr(0, units.find(u'\0'));
    return Utf16ToUtf8(units, text) ? win32_error::kSuccess : win32_error::kInvalidData;
}

long WriteText(RegistryStore& store, RegistryStore::KeyId key, std::string_view name, std::string_view text) {
    std::u16string units;
    // Text that cannot be converted is refused before the store is touched.
    if (!Utf8ToUtf16(text, units)) {
        return win32_error::kInvalidData;
    }
    return store.SetValue(key, name, REG_SZ, EncodeRegistryString(units));
}

// The device's "Driver" value when it has the form "{guid}\NNNN".
std::optional<std::string> DriverKeyName(RegistryStore& store, const DeviceInfo& device) {
    std::string driver;
    if (ReadText(store, device.key, "Driver", driver) != win32_error::kSuccess) {
        return std::nullopt;
    }
    const std::size_t separator = driver.find('\\');
    // Requires exactly one backslash with text on both sides. RemoveDevice deletes the tree at the
    // resulting path, and a value such as "{guid}\" would otherwise name the whole class instead
    // of one driver.
    if (separator == 0 || separator == std::string::npos || separator + 1 == driver.size() ||
        driver.find('\\', separator + 1) != std::string::npos) {
        return std::nullopt;
    }
    return driver;
}

std::string ClassKeyPath(std::string_view driver) {
    return std::string(kClassKeyPath) + "\\" + std::string(driver);
}

// "m-d-yyyy" (as the driver keys hold it) into year, month, day; zeros when unreadable.
std::array<int, 3> RegistryDate(std::string_view text) {
    std::array<int, 3> parts{};
    for (int& part : parts) {
        const std::size_t dash = text.find('-');
        const std::string_view piece = text.substr(0, dash);
        if (std::from_chars(piece.data(), piece.data() + piece.size(), part).ec != std::errc()) {
            return {};
        }
        // After the last dash the rest becomes empty, so a short text fails at the next number:
        // "6-21" has no third piece and yields all zeros.
        text = dash == std::string_view::npos ? std::string_view() : text.substr(dash + 1);
    }
    // Reorders month, day, year to year, month, day: "6-21-2006" is read as 6, 21, 2006 and
    // returned as {2006, 6, 21}.
    return {parts[2], parts[0], parts[1]};
}

// The reverse of RegistryDate, without padding: {2006, 6, 21} becomes "6-21-2006".
std::string FormatRegistryDate(const std::array<int, 3>& date) {
    return std::to_string(date[1]) + "-" + std::to_string(date[2]) + "-" + std::to_string(date[0]);
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
    std::error_code error;
    // When the size query fails, file_size returns the largest possible value, so that case is
    // caught by the limit too.
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > kMaxInfBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) {
        return std::nullopt;
    }
    return bytes.str();
}

// Writes `bytes` through a temporary file in the same folder, flushed and renamed.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // The rename replaces the target in one step just within one file system, hence the same
    // folder. The leading dot also keeps a leftover temporary file out of StoreInf's search for
    // names that begin with "oem".
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp creates the file for its owner alone; this lets other users read the installed INF.
    bool ok = fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            ok = false;
        } else {
            // A write may accept fewer bytes than asked, so the loop goes on from where it
            // stopped.
            done += static_cast<std::size_t>(written);
        }
    }
    // The data is flushed before the rename, so that after a crash the final name does not lead to
    // missing contents. The call stands before "&& ok" so that it, like the close below, runs even
    // after an earlier failure.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) {
        return true;
    }
    // Reached after a failed write, flush, close or rename, so no temporary file is left in the
    // folder.
    unlink(temp.c_str());
    return false;
}

}  // namespace

std::string PrecompiledInfName(std::string_view inf_name) {
    if (inf_name.size() < 3) {
        return {};
    }
    std::string name(inf_name);
    // The result ends in "Pnf", which StoreInf's scan for ".inf" names passes over, so a twin does
    // not count as an installed INF.
    name[name.size() - 3] = 'P';
    return name;
}

bool MultiSzHoldsId(const std::vector<uint8_t>& data, std::u16string_view id) {
    const std::u16string units = DecodeRegistryUnits(data);
    std::u16string_view rest(units);
    while (!rest.empty()) {
        const std::size_t end = rest.find(u'\0');
        const std::u16string_view entry = rest.substr(0, end);
        // An empty entry is the end mark of a multi-string, and whatever follows it is not looked
        // at. For "A", NUL, "B", NUL, NUL the loop compares A and B and stops at the third, empty
        // entry.
        if (entry.empty()) {
            return false;
        }
        if (EqualIgnoringAsciiCase(entry, id)) {
            return true;
        }
        // A last entry without its NUL has still been compared above; there is nothing after it to
        // go on with.
        if (end == std::u16string_view::npos) {
            return false;
        }
        rest.remove_prefix(end + 1);
    }
    return false;
}

DeviceDatabase::DeviceDatabase(RegistryStore& store, std::filesystem::path inf_folder)
    : store_(store), inf_folder_(std::move(inf_folder)) {}

long DeviceDatabase::ListPresentDevices(std::vector<DeviceInfo>& devices) {
    devices.clear();
    RegistryStore::KeyId enum_key = 0;
    if (const long status = store_.OpenKey(RegistryStore::kLocalMachine, kEnumKeyPath, enum_key);
        status != win32_error::kSuccess) {
        return status;
    }
    // Enum\<enumerator>\<device>\<instance>
    const auto children = [this](RegistryStore::KeyId key) {
        std::vector<std::pair<std::string, RegistryStore::KeyId>> result;
        std::string name;
        // Ends at the first status other than success, which includes the normal end of the list.
        // A subkey that cannot be opened is left out and does not fail the listing.
        for (uint32_t index = 0; store_.EnumSubKey(key, index, name) == win32_error::kSuccess; ++index) {
            RegistryStore::KeyId child = 0;
            if (store_.OpenKey(key, name, child) == win32_error::kSuccess) {
                result.emplace_back(name, child);
            }
        }
        return result;
    };
    for (const auto& [enumerator, enumerator_key] : children(enum_key)) {
        for (const auto& [device, device_key] : children(enumerator_key)) {
            for (const auto& [instance, instance_key] : children(device_key)) {
                // The three key names joined by backslashes form the instance ID, which is also
                // the path below Enum that RemoveDevice deletes.
                devices.push_back(DeviceInfo{enumerator + "\\" + device + "\\" + instance, instance_key});
            }
        }
    }
    return win32_error::kSuccess;
}

long DeviceDatabase::GetDeviceProperty(const DeviceInfo& device, DeviceProperty property,
                                       std::vector<uint8_t>& data) {
    RegistryValue value;
    const char* name = property == DeviceProperty::kHardwareIds ? "HardwareID" : "CompatibleIDs";
    // A missing value and one of another type give the same error, and data keeps its old content
    // in both cases.
    if (store_.QueryValue(device.key, name, value) != win32_error::kSuccess || value.type != REG_MULTI_SZ) {
        return win32_error::kInvalidData;
    }
    data = std::move(value.data);
    return win32_error::kSuccess;
}

long DeviceDatabase::OpenDriverKey(const DeviceInfo& device, RegistryStore::KeyId& key) {
    const std::optional<std::string> driver = DriverKeyName(store_, device);
    // A "Driver" value of the wrong form counts as no driver, the same as a missing one.
    if (!driver) {
        return win32_error::kFileNotFound;
    }
    return store_.OpenKey(RegistryStore::kLocalMachine, ClassKeyPath(*driver), key);
}

long DeviceDatabase::RemoveDevice(const DeviceInfo& device) {
    // Read before the deletions, because the value lies in the instance key that is about to go.
    const std::optional<std::string> driver = DriverKeyName(store_, device);
    return store_.Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        if (driver) {
            const long status = store_.DeleteTree(RegistryStore::kLocalMachine, ClassKeyPath(*driver));
            // A driver key that is already gone is no obstacle, so the device itself is still
            // removed.
            if (status != win32_error::kSuccess && status != win32_error::kFileNotFound) {
                return status;
            }
        }
        RegistryStore::KeyId enum_key = 0;
        if (const long status = store_.OpenKey(RegistryStore::kLocalMachine, kEnumKeyPath, enum_key);
            status != win32_error::kSuccess) {
            return status;
        }
        // Deletes from the Enum key downwards, as the instance ID is relative to it.
        return store_.DeleteTree(enum_key, device.instance_id);
    });
}

long DeviceDatabase::StoreInf(const std::filesystem::path& inf_path, const std::string& text,
                              std::string& inf_name) {
    std::error_code error = CreateFolders(inf_folder_);
    if (error) {
        return win32_error::kAccessDenied;
    }
    // An identical INF already installed keeps its name; else the lowest free oemN.inf.
    std::set<int> used;
    for (const auto& entry : std::filesystem::directory_iterator(inf_folder_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("oem", 0) != 0) {
            continue;
        }
        int number = 0;
        const char* digits = name.data() + 3;
        const char* name_end = name.data() + name.size();
        const auto [end, parse_error] = std::from_chars(digits, name_end, number);
        if (parse_error != std::errc() || std::string_view(end, name_end - end) != ".inf") {
            continue;
        }
        used.insert(number);
        std::error_code same_error;
        if (std::filesystem::equivalent(entry.path(), inf_path, same_error)) {
            inf_name = name;
            return win32_error::kSuccess;
        }
        if (const std::optional<std::string> existing = ReadSmallFile(entry.path());
            existing && *existing == text) {
            inf_name = name;
            return win32_error::kSuccess;
        }
    }
    if (error) {
        return win32_error::kAccessDenied;
    }
    int free_number = 0;
    while (used.count(free_number) != 0) {
        ++free_number;
    }
    inf_name = "oem" + std::to_string(free_number) + ".inf";
    if (!WriteFileAtomically(inf_folder_ / inf_name, text) ||
        !WriteFileAtomically(inf_folder_ / PrecompiledInfName(inf_name), text)) {
        return win32_error::kAccessDenied;
    }
    return win32_error::kSuccess;
}

// Checks everything before it changes anything: the INF, the presence of the device, the offered
// ID and the gain are settled first, then the file is stored, and the registry is written last.
long DeviceDatabase::InstallDriver(std::u16string_view hardware_id, const std::filesystem::path& inf_path) {
    const std::optional<std::string> bytes = ReadSmallFile(inf_path);
    if (!bytes) {
        return device_error::kInvalidInf;
    }
    const std::optional<InfDriver> driver = ParseInfDriver(DecodeInfText(*bytes));
    if (!driver) {
        return device_error::kInvalidInf;
    }
    std::string id;
    if (!Utf16ToUtf8(hardware_id, id)) {
        return device_error::kNoSuchDevice;
    }
    bool offered = false;
    for (const std::string& offered_id : driver->device_ids) {
        std::u16string units;
        // Once one ID has matched, the remaining ones are no longer converted or compared.
        offered = offered || (Utf8ToUtf16(offered_id, units) && EqualIgnoringAsciiCase(units, hardware_id));
    }

    std::vector<DeviceInfo> devices;
    if (const long status = ListPresentDevices(devices); status != win32_error::kSuccess) {
        return device_error::kNoSuchDevice;
    }
    std::vector<DeviceInfo> targets;
    bool present = false;
    for (const DeviceInfo& device : devices) {
        std::vector<uint8_t> ids;
        // The compatible IDs are read just when the hardware IDs are absent or do not hold the ID.
        const bool holds =
            (GetDeviceProperty(device, DeviceProperty::kHardwareIds, ids) == win32_error::kSuccess &&
             MultiSzHoldsId(ids, hardware_id)) ||
            (GetDeviceProperty(device, DeviceProperty::kCompatibleIds, ids) == win32_error::kSuccess &&
             MultiSzHoldsId(ids, hardware_id));
        if (!holds) {
            continue;
        }
        present = true;
        RegistryStore::KeyId driver_key = 0;
        // Stays true when the device has no driver key that can be opened, so such a device takes
        // the driver regardless of date.
        bool better = true;
        if (OpenDriverKey(device, driver_key) == win32_error::kSuccess) {
            std::string date;
            std::string version;
            ReadText(store_, driver_key, "DriverDate", date);
            ReadText(store_, driver_key, "DriverVersion", version);
            // A missing date leaves the text empty and becomes zeros, so an INF with a real date
            // counts as newer.
            const std::array<int, 3> current = RegistryDate(date);
            // The arrays compare year first, so {2009, 3, 1} beats {2006, 12, 31}. With equal date
            // and version the device is no target, which is why installing the same driver twice
            // ends in kNoMoreItems.
            better = driver->date > current ||
                     (driver->date == current && CompareDriverVersions(driver->version, version) > 0);
        }
        if (better) {
            targets.push_back(device);
        }
    }
    if (!present) {
        return device_error::kNoSuchDevice;
    }
    // Tested after presence, so when the device is absent and the INF lacks the ID as well, the
    // caller gets kNoSuchDevice.
    if (!offered) {
        return device_error::kInvalidInf;
    }
    if (targets.empty()) {
        return device_error::kNoMoreItems;
    }

    std::string inf_name;
    // Comes before the registry work because "InfPath" needs the final name, and so that no driver
    // key refers to a file not yet written.
    if (const long status = StoreInf(inf_path, *bytes, inf_name); status != win32_error::kSuccess) {
        return status;
    }

    return store_.Transact(RegistryStore::TransactionKind::kWrite, [&]() -> long {
        for (const DeviceInfo& device : targets) {
            // Keep the device's driver key when it is of the INF's class, else take the lowest free one.
            std::optional<std::string> name = DriverKeyName(store_, device);
            // The compared length includes the backslash, so the whole class part must match and
            // not just its beginning. Letter case counts here.
            if (name && name->compare(0, driver->class_guid.size() + 1, driver->class_guid + "\\") != 0) {
                name.reset();
            }
            if (!name) {
                RegistryStore::KeyId class_key = 0;
                if (const long status = store_.CreateKey(RegistryStore::kLocalMachine,
                                                         ClassKeyPath(driver->class_guid), class_key);
                    status != win32_error::kSuccess) {
                    return status;
                }
                // Tries 0000 to 9999 and takes the first number whose key is reported as not
                // found; any other status counts as taken. If 0000 and 0001 exist, the device gets
                // 0002.
                for (int number = 0; number < 10000 && !name; ++number) {
                    char digits[16];
                    std::snprintf(digits, sizeof digits, "%04d", number);
                    RegistryStore::KeyId existing = 0;
                    if (store_.OpenKey(class_key, digits, existing) == win32_error::kFileNotFound) {
                        name = driver->class_guid + "\\" + digits;
                    }
                }
                if (!name) {
                    return win32_error::kDiskFull;
                }
            }
            // Creating the key here, before the next device is handled, takes the number, so two
            // new devices of one class do not share a driver key.
            RegistryStore::KeyId driver_key = 0;
            if (const long status =
                    store_.CreateKey(RegistryStore::kLocalMachine, ClassKeyPath(*name), driver_key);
                status != win32_error::kSuccess) {
                return status;
            }
            // The matching ID is the one the caller asked for, in the caller's spelling, even if
            // the INF writes it in another letter case.
            const std::pair<std::string_view, std::string> driver_values[] = {
                {"DriverVersion", driver->version},
                {"DriverDate", FormatRegistryDate(driver->date)},
                {"InfPath", inf_name},
                {"MatchingDeviceId", id},
                {"ProviderName", driver->provider},
            };
            for (const auto& [value_name, text] : driver_values) {
                if (const long status = WriteText(store_, driver_key, value_name, text);
                    status != win32_error::kSuccess) {
                    return status;
                }
            }
            // Written once the driver key is filled, since "Driver" is the link by which
            // OpenDriverKey later finds it. A failure here, as above, returns its status to the
            // transaction and skips the remaining devices.
            const std::pair<std::string_view, std::string> device_values[] = {
                {"Driver", *name},
                {"ClassGUID", driver->class_guid},
                {"Class", driver->class_name},
            };
            for (const auto& [value_name, text] : device_values) {
                if (const long status = WriteText(store_, device.key, value_name, text);
                    status != win32_error::kSuccess) {
                    return status;
                }
            }
        }
        return win32_error::kSuccess;
    });
}

}  // namespace platform
