/*
 * Answers a small part of WQL from the machine's DMI attributes. The calls build on each other:
 * Connect, Query, Next, then a property getter. Query points enumerator_ at an entry of kClasses,
 * Next makes that the current object, and ReadProperty maps the property name to a DMI attribute
 * and reads it from table_. Release clears this state but keeps the table and the fetched count.
 */
#include "engine/inventory/win32_data.h"

#include <array>
#include <span>
#include <vector>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters alone, so the result does not depend on the locale.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The words are views into `text` and are valid no longer than it is. Runs of blanks yield no
// empty words, so extra spaces do not change the count that Query checks.
std::vector<std::string_view> SplitWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) {
            ++position;
        }
        size_t end = position;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') {
            ++end;
        }
        if (end > position) {
            words.push_back(text.substr(position, end - position));
        }
        position = end;
    }
    return words;
}

}  // namespace

struct Win32DataClass {
    struct Property {
        std::string_view name;
        std::string_view dmi_attribute;
    };
    std::string_view name;
    std::span<const Property> properties;
};

namespace {

constexpr std::array kComputerSystem = {
    Win32DataClass::Property{"Model", "product_name"},
    Win32DataClass::Property{"Manufacturer", "sys_vendor"},
};
constexpr std::array kBios = {
    Win32DataClass::Property{"SerialNumber", "product_serial"},
    Win32DataClass::Property{"Manufacturer", "bios_vendor"},
    Win32DataClass::Property{"SMBIOSBIOSVersion", "bios_version"},
};

// enumerator_ and current_object_ point into this array; its static lifetime keeps them valid
// without ownership.
constexpr std::array kClasses = {
    Win32DataClass{"Win32_ComputerSystem", kComputerSystem},
    Win32DataClass{"Win32_BIOS", kBios},
};

}  // namespace

CWin32Data::CWin32Data() : table_(platform::DmiTable::OfCurrentMachine()) {}

CWin32Data::CWin32Data(platform::DmiTable table) : table_(std::move(table)) {}

CWin32Data::~CWin32Data() {
    Release();
}

int CWin32Data::Connect(std::string_view name_space) {
    // Runs before the checks, so a failed Connect also ends an earlier connection.
    Release();
    if (!table_.IsAvailable()) {
        return -3;
    }
    if (!EqualsIgnoringCase(name_space, "ROOT\\CIMV2")) {
        return -4;
    }
    connected_ = true;
    return 0;
}

int CWin32Data::Query(std::string_view language, std::string_view query) {
    // Reset first, so after a failed query Next returns -1. current_object_ is not reset: until
    // Next succeeds, the getters still answer from the object fetched before.
    enumerator_ = nullptr;
    enumerator_position_ = 0;
    fetched_count_ = 0;
    if (!connected_ || !EqualsIgnoringCase(language, "WQL")) {
        return -1;
    }
    const std::vector<std::string_view> words = SplitWords(query);
    // "Select * from Win32_BIOS" has exactly the four words needed; a property list in place of
    // the star or a WHERE clause is refused.
    if (words.size() != 4 || !EqualsIgnoringCase(words[0], "select") || words[1] != "*" ||
        !EqualsIgnoringCase(words[2], "from")) {
        return -1;
    }
    for (const Win32DataClass& table : kClasses) {
        if (EqualsIgnoringCase(words[3], table.name)) {
            enumerator_ = &table;
            return 0;
        }
    }
    return -1;
}

int CWin32Data::Next() {
    if (enumerator_ == nullptr) {
        return -1;
    }
    // Every class has exactly one object.
    if (enumerator_position_ >= 1) {
        return -2;
    }
    ++enumerator_position_;
    current_object_ = enumerator_;
    ++fetched_count_;
    return 0;
}

int CWin32Data::ReadProperty(std::string_view name, bool want_string, platform::DmiAttribute& attribute) {
    if (current_object_ == nullptr) {
        return -1;
    }
    for (const Win32DataClass::Property& property : current_object_->properties) {
        if (!EqualsIgnoringCase(property.name, name)) {
            continue;
        }
        attribute = table_.Read(property.dmi_attribute);
        // The status is checked before the kind, so asking for a number gives -4 just for a value
        // that is present.
        switch (attribute.status) {
            case platform::DmiAttribute::Status::kUnreadable:
                return -2;
            case platform::DmiAttribute::Status::kAbsent:
                return -3;
            case platform::DmiAttribute::Status::kPresent:
                // Every property served here is a string.
                return want_string ? 0 : -4;
        }
    }
    // A name the class does not have gives the same code as an unreadable attribute.
    return -2;
}

int CWin32Data::GetStringProperty(std::string_view name, std::string& out, int& count) {
    platform::DmiAttribute attribute;
    // On failure `out` and `count` keep their values.
    if (int result = ReadProperty(name, true, attribute)) {
        return result;
    }
    count = 1;
    out = std::move(attribute.value);
    return 0;
}

// Never returns 0, since the properties are all strings; the outputs are not written.
int CWin32Data::GetNumberProperty(std::string_view name, uint32_t& /*out*/, int& /*count*/) {
    platform::DmiAttribute attribute;
    return ReadProperty(name, false, attribute);
}

void CWin32Data::Release() {
    connected_ = false;
    enumerator_ = nullptr;
    enumerator_position_ = 0;
    current_object_ = nullptr;
}
