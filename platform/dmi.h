#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// One attribute of the firmware's DMI tables, as the kernel shows it in <sys>/class/dmi/id/<name>.
struct DmiAttribute {
    enum class Status {
        kPresent,     // `value` holds the text, without the kernel's line end
        kAbsent,      // the firmware does not provide it
        kUnreadable,  // it exists but cannot be read (product_serial is root-only)
    };
    Status status = Status::kAbsent;
    std::string value;
};

// The DMI attributes of the current machine root.
class DmiTable {
public:
    // The folder <Sys()>/class/dmi/id of the current machine root.
    static DmiTable OfCurrentMachine();
    explicit DmiTable(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // False when the machine has no DMI tables at all.
    bool IsAvailable() const;
    // `name` is a plain attribute name such as "product_name"; any other text reads as absent.
    DmiAttribute Read(std::string_view name) const;

private:
    std::filesystem::path folder_;
};

}  // namespace platform
